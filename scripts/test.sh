#!/usr/bin/env bash
# Runs every test suite: host (sanitizers), Windows under Wine, the fuzz
# targets, the optimised build (compile only), the page tests, and the
# reproducibility check (the installer of the last commit built twice from
# fresh clones). Builds first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/build.sh

status=0
run() { echo "== $*"; "$@" || status=1; }

run ctest --preset host
run ctest --preset windows

if cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j "$(nproc)"; then
  run ctest --preset fuzz
else
  status=1
fi

# The optimised build of every target, compiled only: the benchmark programs
# live there, and -O3 finds warnings the sanitizer builds do not.
echo "== cmake --build --preset host-release"
if ! { cmake --preset host-release >/dev/null && cmake --build --preset host-release -j "$(nproc)"; }; then
  status=1
fi

if [ -f ui/package.json ]; then
  (cd ui && run npm test --silent) || status=1
fi

run bash scripts/check-reproducible.sh

exit $status

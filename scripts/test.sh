#!/usr/bin/env bash
# Runs every test suite: host (sanitizers), Windows under Wine, the fuzz
# targets, and the page tests. Builds first.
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

if [ -f ui/package.json ]; then
  (cd ui && run npm test --silent) || status=1
fi

exit $status

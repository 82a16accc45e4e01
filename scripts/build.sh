#!/usr/bin/env bash
# Builds everything: the page, the host tools and tests, the Windows installer,
# its tests and tools. The last line printed is the installer's path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh

if [ -f ui/package.json ]; then
  (cd ui && { [ -d node_modules ] && [ node_modules/.package-lock.json -nt package-lock.json ] || npm ci --no-audit --no-fund --loglevel=error; } && npm run --silent build)
fi

jobs=$(nproc)
for preset in host windows; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

echo "$root/build/windows/quenlet.exe"

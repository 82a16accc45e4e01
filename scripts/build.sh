#!/usr/bin/env bash
# Builds everything: the page, the Windows installer, its tests and tools, the
# host tools and tests (with sanitizers, and optimised) and the fuzz targets.
# Ends with the installer's SHA-256 in sha256sum's format (and the signed
# copy's, when the build signs), then, as the last line, the installer's path
# alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh

source scripts/npm-env.sh
if [ -f ui/package.json ]; then
  (cd ui && { [ -d node_modules ] && [ node_modules/.package-lock.json -nt package-lock.json ] || npm ci --no-audit --no-fund --loglevel=error; } && npm run --silent build)
fi

# The installer first; then everything the test command compiles, so that it
# only runs checks: the sanitizer and optimised host builds and the fuzz
# targets.
jobs=$(nproc)
for preset in windows host host-release fuzz; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

installer="$root/build/windows/quenlet.exe"
sha256sum "$installer"
if grep -q '^QUENLET_SIGN_PKCS12:[A-Z]*=.' build/windows/CMakeCache.txt; then
  sha256sum "$root/build/windows/quenlet-signed.exe"
fi
echo "$installer"

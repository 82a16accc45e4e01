#!/usr/bin/env bash
# Builds the installer of the last commit twice, from two fresh clones in two
# folders of different depth, at two different times and with different
# umasks and time zones, then compares the two quenlet.exe byte for byte.
# Only what the installer needs is built (the page and the windows preset's
# quenlet target); both page builds share the npm cache. Uncommitted changes
# are not part of the check. Prints both hashes; on a difference it names the
# intermediate files that differ and fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/quenlet-repro.XXXXXX")
trap 'rm -rf "$work"' EXIT
first="$work/a/quenlet"
second="$work/second-build/nested/quenlet"

build_in() {
  local dir=$1
  git clone -q --depth 1 "file://$root" "$dir"
  (
    cd "$dir/ui"
    npm ci --no-audit --no-fund --loglevel=error --prefer-offline >/dev/null
    npm run --silent build >/dev/null 2>&1
  )
  (
    cd "$dir"
    cmake --preset windows >/dev/null
    cmake --build --preset windows --target quenlet -j 2 >/dev/null
  )
}

start=$SECONDS
(umask 022 && TZ=UTC build_in "$first")
(umask 077 && TZ=Asia/Tokyo build_in "$second")

a=$(sha256sum <"$first/build/windows/quenlet.exe" | cut -d' ' -f1)
b=$(sha256sum <"$second/build/windows/quenlet.exe" | cut -d' ' -f1)
echo "reproducible: $first/build/windows/quenlet.exe  sha256=$a"
echo "reproducible: $second/build/windows/quenlet.exe  sha256=$b"
echo "reproducible: two builds took $((SECONDS - start)) s"
[ "$a" = "$b" ] && exit 0

echo "reproducible: the two installers differ; intermediate files that differ:" >&2
diff -rq "$first/build/ui" "$second/build/ui" >&2 || true
for f in sample-payload.7z src/shell/ui_bundle_data.cpp src/app/generated/quenlet.ico \
  src/app/generated/app/window_icon.h src/app/CMakeFiles/quenlet.dir/generated/quenlet.rc.res; do
  cmp -s "$first/build/windows/$f" "$second/build/windows/$f" || echo "  build/windows/$f" >&2
done
cmp -l "$first/build/windows/quenlet.exe" "$second/build/windows/quenlet.exe" | head -n 20 >&2 || true
exit 1

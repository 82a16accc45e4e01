#!/usr/bin/env bash
# Checks that the installer of the last commit is reproducible: two builds of
# it, in folders of different depth, with different umasks and time zones,
# must give the same quenlet.exe byte for byte. One is always a fresh clone.
# The other is this tree's own build when the caller has just built the tree
# (--tree-built, as scripts/test.sh passes), the tree is clean at HEAD and its
# Windows build is configured like the fresh one; else a second fresh clone.
# Only what the installer needs is built (the page and the windows preset's
# quenlet target). Uncommitted changes are never part of the check. Prints
# both hashes; on a difference it names the intermediate files that differ
# and fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

tree_built=false
for arg in "$@"; do
  case $arg in
    --tree-built) tree_built=true ;;
    *) echo "usage: $0 [--tree-built]" >&2; exit 2 ;;
  esac
done

# Both page builds fill and read the build folder's npm cache.
source "$root/scripts/npm-env.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/quenlet-repro.XXXXXX")
trap 'rm -rf "$work"' EXIT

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

# The build settings that shape the installer, with the checkout's own
# folder written as @ROOT@ so that two checkouts compare.
settings_of() {
  local dir=$1 line
  grep -E '^(QUENLET_[A-Z0-9_]*|CMAKE_BUILD_TYPE|CMAKE_[A-Z_]*FLAGS[A-Z_]*|CMAKE_[A-Z]*_COMPILER):' \
    "$dir/build/windows/CMakeCache.txt" | sort | while IFS= read -r line; do
    printf '%s\n' "${line//"$dir"/@ROOT@}"
  done
}

# Why this tree's build cannot stand for a build of HEAD; nothing when it can.
tree_unusable() {
  $tree_built || { echo "not built by the caller just now"; return; }
  [ -z "$(git -C "$root" status --porcelain)" ] || { echo "changes not committed"; return; }
  [ -f "$root/build/windows/quenlet.exe" ] || { echo "no build/windows/quenlet.exe"; return; }
  [ "$(settings_of "$root")" = "$(settings_of "$fresh")" ] ||
    { echo "build/windows is configured differently from a fresh checkout"; return; }
}

# The fresh build takes the other umask and another time zone than this
# process, so that it differs from the tree's build in both.
if [ "$(umask)" = 0077 ]; then fresh_umask=022; else fresh_umask=077; fi
if [ "${TZ:-}" = Asia/Tokyo ]; then fresh_tz=UTC; else fresh_tz=Asia/Tokyo; fi
fresh="$work/second-build/nested/quenlet"

start=$SECONDS
(umask "$fresh_umask" && TZ=$fresh_tz build_in "$fresh")
reason=$(tree_unusable)
if [ -z "$reason" ]; then
  other=$root
  echo "reproducible: compared with this tree's own build"
else
  other="$work/a/quenlet"
  echo "reproducible: this tree's build is not used ($reason): a second fresh clone"
  # Opposite umask and time zone to the first fresh build.
  if [ "$fresh_umask" = 077 ]; then other_umask=022; else other_umask=077; fi
  if [ "$fresh_tz" = UTC ]; then other_tz=Asia/Tokyo; else other_tz=UTC; fi
  (umask "$other_umask" && TZ=$other_tz build_in "$other")
fi

a=$(sha256sum <"$other/build/windows/quenlet.exe" | cut -d' ' -f1)
b=$(sha256sum <"$fresh/build/windows/quenlet.exe" | cut -d' ' -f1)
echo "reproducible: $other/build/windows/quenlet.exe  sha256=$a"
echo "reproducible: $fresh/build/windows/quenlet.exe  sha256=$b"
echo "reproducible: built in $((SECONDS - start)) s"
[ "$a" = "$b" ] && exit 0

echo "reproducible: the two installers differ; intermediate files that differ:" >&2
diff -rq "$other/build/ui" "$fresh/build/ui" >&2 || true
for f in sample-payload.7z src/shell/ui_bundle_data.cpp src/app/generated/quenlet.ico \
  src/app/generated/app/window_icon.h src/app/CMakeFiles/quenlet.dir/generated/quenlet.rc.res; do
  cmp -s "$other/build/windows/$f" "$fresh/build/windows/$f" || echo "  build/windows/$f" >&2
done
cmp -l "$other/build/windows/quenlet.exe" "$fresh/build/windows/quenlet.exe" | head -n 20 >&2 || true
exit 1

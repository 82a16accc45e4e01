#!/usr/bin/env bash
# pack-payload.sh [--block-size=SIZE | --one-block] FOLDER_PARENT OUT.7z
# Packs every item inside FOLDER_PARENT (for the installer: its Release
# folder) into a 7z archive laid out the way the installer's reader is tuned
# for, at the strongest settings: data files in LZMA2 (32 MiB dictionary),
# .exe/.dll files through BCJ2 (LZMA2 32 MiB main stream, LZMA call and jump
# streams with lc0 lp2 and a 1 MiB dictionary), header LZMA-packed.
# Each kind is cut into solid blocks of at most SIZE bytes of input (7zz size
# syntax, default 32m), which the reader decodes on several cores at once;
# --one-block keeps one solid block per kind (smallest archive, one core).
# Fails loudly on any problem and checks the result with 7zz.
set -euo pipefail

block_size=32m
case ${1:-} in
  --one-block) block_size=""; shift ;;
  --block-size=*) block_size=${1#--block-size=}; shift ;;
esac
if [ $# -ne 2 ]; then
  echo "usage: pack-payload.sh [--block-size=SIZE | --one-block] FOLDER_PARENT OUT.7z" >&2
  exit 2
fi
[[ -z $block_size || $block_size =~ ^[0-9]+[kmg]?$ ]] || {
  echo "pack-payload: bad block size: $block_size" >&2
  exit 2
}
command -v 7zz >/dev/null || { echo "pack-payload: 7zz not found (apt package 7zip)" >&2; exit 1; }
parent=$1
out=$2
[ -d "$parent" ] || { echo "pack-payload: no such folder: $parent" >&2; exit 1; }
out_dir=$(cd "$(dirname "$out")" && pwd)
out_abs="$out_dir/$(basename "$out")"

cd "$parent"
shopt -s nullglob dotglob
items=(*)
[ ${#items[@]} -gt 0 ] || { echo "pack-payload: $parent is empty" >&2; exit 1; }

tmp="$out_abs.tmp.$$.7z"
trap 'rm -f "$tmp"' EXIT
rm -f "$tmp"

exe_patterns=('*.exe' '*.EXE' '*.Exe' '*.dll' '*.DLL' '*.Dll')
excludes=()
includes=()
for p in "${exe_patterns[@]}"; do
  excludes+=("-xr!$p")
  includes+=("-ir!$p")
done
# -mx=9 also sets the strongest match finder and fast bytes for the coders
# named below.
common=(-t7z -bd -bso0 -bsp0 -mx=9 -mhc=on -mhe=off "-ms=${block_size:-on}" -mtc=off -mta=off
  -mtm=on -mqs=on)

# Block 0: folders and data files.
7zz a "${common[@]}" -mf=off -m0=LZMA2:d32m "${excludes[@]}" -- "$tmp" "${items[@]}"
# Block 1: executables, added to the same archive; block 0 is copied as it is.
if [ -n "$(find . \( -iname '*.exe' -o -iname '*.dll' \) -type f -print -quit)" ]; then
  7zz a "${common[@]}" -m0=BCJ2 -m1=LZMA2:d32m -m2=LZMA:d1m:lc0:lp2 -m3=LZMA:d1m:lc0:lp2 \
    -mb0s0:1 -mb0s1:2 -mb0s2:3 "${includes[@]}" -- "$tmp"
fi

7zz t -bd -bso0 -bsp0 "$tmp"
mv -f "$tmp" "$out_abs"
trap - EXIT

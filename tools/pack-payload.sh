#!/usr/bin/env bash
# pack-payload.sh FOLDER_PARENT OUT.7z
# Packs every item inside FOLDER_PARENT (for the installer: its Release
# folder) into a 7z archive laid out the way the installer's reader is tuned
# for: one solid block of data files in LZMA2 (32 MiB dictionary), one solid
# block of .exe/.dll files through BCJ2 (LZMA2 32 MiB main stream, LZMA call
# and jump streams with lc0 lp2 and a 1 MiB dictionary), header LZMA-packed.
# Fails loudly on any problem and checks the result with 7zz.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: pack-payload.sh FOLDER_PARENT OUT.7z" >&2
  exit 2
fi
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
common=(-t7z -bd -bso0 -bsp0 -mhc=on -mhe=off -ms=on -mtc=off -mta=off -mtm=on -mqs=on)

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

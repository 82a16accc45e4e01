#!/usr/bin/env bash
# pack-payload.sh [--block-size=SIZE | --one-block] [--dictionary=SIZE]
#                 FOLDER_PARENT OUT.7z
# Packs every item inside FOLDER_PARENT (for the installer: its Release
# folder) into a 7z archive laid out the way the installer's reader is tuned
# for, at the strongest settings: data files in LZMA2, .exe/.dll files
# through BCJ2 (LZMA2 main stream, LZMA call and jump streams with lc0 lp2
# and a 1 MiB dictionary), header LZMA-packed.
# Each kind is cut into solid blocks of at most SIZE bytes of input (7zz size
# syntax, default 32m), which the reader decodes on several cores at once;
# --one-block keeps one solid block per kind (smallest archive, one core).
# The LZMA2 dictionary (7zz size syntax) is 32m for one block; cut into
# blocks, each block's dictionary is half the block size (at most 64m), and
# 7zz lowers it for a block that holds less (the data files, usually). The
# reader decodes each block in a window the size of its dictionary, two
# blocks at once on two cores: half-size windows fault in half the pages and
# keep the decoder's reads closer, for under half a percent more archive
# than a whole-block dictionary.
# Fails loudly on any problem and checks the result with 7zz.
#
# The same input gives the same archive bytes on any machine: 7zz reads a
# staging copy whose group/other permission bits follow the owner's (so the
# checkout's umask does not matter) and, when SOURCE_DATE_EPOCH is set, whose
# every time stamp is that moment; names are expanded in byte order and the
# thread count is fixed.
set -euo pipefail
export LC_ALL=C

usage() {
  echo "usage: pack-payload.sh [--block-size=SIZE | --one-block] [--dictionary=SIZE] FOLDER_PARENT OUT.7z" >&2
  exit 2
}
block_size=32m
dictionary=default
while [ $# -gt 2 ]; do
  case $1 in
    --one-block) block_size="" ;;
    --block-size=*) block_size=${1#--block-size=} ;;
    --dictionary=*) dictionary=${1#--dictionary=} ;;
    *) usage ;;
  esac
  shift
done
[[ $# -eq 2 && $1 != --* ]] || usage
[[ -z $block_size || $block_size =~ ^[0-9]+[kmg]?$ ]] || {
  echo "pack-payload: bad block size: $block_size" >&2
  exit 2
}
if [ "$dictionary" = default ]; then
  dictionary=32m
  if [ -n "$block_size" ]; then
    # Half the block size in bytes, capped at 64 MiB, as an LZMA2 dictionary.
    case $block_size in
      *k) bytes=$((${block_size%k} << 10)) ;;
      *m) bytes=$((${block_size%m} << 20)) ;;
      *g) bytes=$((${block_size%g} << 30)) ;;
      *) bytes=$block_size ;;
    esac
    bytes=$((bytes / 2))
    [ "$bytes" -gt $((64 << 20)) ] && bytes=$((64 << 20))
    dictionary=${bytes}b
  fi
fi
[[ $dictionary =~ ^[0-9]+[bkmg]?$ ]] || {
  echo "pack-payload: bad dictionary size: $dictionary" >&2
  exit 2
}
command -v 7zz >/dev/null || { echo "pack-payload: 7zz not found (apt package 7zip)" >&2; exit 1; }
parent=$1
out=$2
[ -d "$parent" ] || { echo "pack-payload: no such folder: $parent" >&2; exit 1; }
out_dir=$(cd "$(dirname "$out")" && pwd)
out_abs="$out_dir/$(basename "$out")"

if [ -n "${SOURCE_DATE_EPOCH:-}" ] && ! [[ $SOURCE_DATE_EPOCH =~ ^[0-9]+$ ]]; then
  echo "pack-payload: SOURCE_DATE_EPOCH must be a number of seconds, not '$SOURCE_DATE_EPOCH'" >&2
  exit 1
fi

tmp="$out_abs.tmp.$$.7z"
stage="$out_abs.stage.$$"
trap 'rm -rf "$tmp" "$stage"' EXIT
rm -rf "$tmp" "$stage"
mkdir "$stage"
# Links are followed, as 7zz would follow them in the original folder.
cp -RL --preserve=mode,timestamps -- "$parent"/. "$stage"/
chmod -R go=u-w -- "$stage"
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" -- {} +
fi

cd "$stage"
shopt -s nullglob dotglob
items=(*)
[ ${#items[@]} -gt 0 ] || { echo "pack-payload: $parent is empty" >&2; exit 1; }

exe_patterns=('*.exe' '*.EXE' '*.Exe' '*.dll' '*.DLL' '*.Dll')
excludes=()
includes=()
for p in "${exe_patterns[@]}"; do
  excludes+=("-xr!$p")
  includes+=("-ir!$p")
done
# Two threads work one LZMA stream (match finder and coder) and never split it
# into blocks, so the output equals the single-threaded one; more threads
# would cut LZMA2 into independent blocks and make the bytes depend on the CPU.
# -mx=9 also sets the strongest match finder and fast bytes for the coders
# named below.
common=(-t7z -bd -bso0 -bsp0 -mmt=2 -mx=9 -mhc=on -mhe=off "-ms=${block_size:-on}" -mtc=off
  -mta=off -mtm=on -mqs=on)

# Block 0: folders and data files.
7zz a "${common[@]}" -mf=off "-m0=LZMA2:d$dictionary" "${excludes[@]}" -- "$tmp" "${items[@]}"
# Block 1: executables, added to the same archive; block 0 is copied as it is.
if [ -n "$(find . \( -iname '*.exe' -o -iname '*.dll' \) -type f -print -quit)" ]; then
  7zz a "${common[@]}" -m0=BCJ2 "-m1=LZMA2:d$dictionary" -m2=LZMA:d1m:lc0:lp2 -m3=LZMA:d1m:lc0:lp2 \
    -mb0s0:1 -mb0s1:2 -mb0s2:3 "${includes[@]}" -- "$tmp"
fi

7zz t -bd -bso0 -bsp0 "$tmp"
mv -f "$tmp" "$out_abs"
rm -rf "$stage"
trap - EXIT

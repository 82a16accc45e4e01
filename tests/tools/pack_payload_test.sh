#!/usr/bin/env bash
# pack-payload.sh gives the same bytes for the same content however the
# folder was made: different umask, file times and creation order. With
# SOURCE_DATE_EPOCH every stored time is that moment; without it the files'
# own times are kept. The input folder is never changed and nothing is left
# beside the archive.
set -euo pipefail
export TZ=UTC
pack=$(cd "$(dirname "$0")/../../tools" && pwd)/pack-payload.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# make_tree DIR UMASK TOUCH_DATE ORDER: the same three files and two folders.
make_tree() {
  local dir=$1 mask=$2 date=$3 order=$4 files=(Release/velmar.exe Release/data/a.txt Release/data/sub/b.bin)
  [ "$order" = reverse ] && files=(Release/data/sub/b.bin Release/data/a.txt Release/velmar.exe)
  (
    umask "$mask"
    for f in "${files[@]}"; do
      mkdir -p "$dir/$(dirname "$f")"
      printf 'MZ content of %s\n' "$f" >"$dir/$f"
    done
    find "$dir" -exec touch -d "$date" {} +
  )
}
make_tree one 022 "2030-01-02 03:04:05" forward
make_tree two 077 "2001-05-06 07:08:09" reverse

SOURCE_DATE_EPOCH=1700000000 bash "$pack" one one.7z
SOURCE_DATE_EPOCH=1700000000 bash "$pack" two two.7z
cmp -s one.7z two.7z || fail "the same content packs to different bytes"
times=$(7zz l -slt one.7z | sed -n 's/^Modified = //p' | sort -u)
[ "$times" = "2023-11-14 22:13:20.0000000" ] || fail "stored times are not SOURCE_DATE_EPOCH: $times"
# One line for the archive itself, then three folders and three files.
[ "$(7zz l -slt one.7z | grep -c '^Path = ')" = 7 ] || fail "not every file and folder was packed"

bash "$pack" one own-times.7z
times=$(7zz l -slt own-times.7z | sed -n 's/^Modified = //p' | sort -u)
[ "$times" = "2030-01-02 03:04:05.0000000" ] || fail "without SOURCE_DATE_EPOCH the files' own times are not kept: $times"

[ "$(stat -c '%a %y' two/Release/data/a.txt)" = "600 2001-05-06 07:08:09.000000000 +0000" ] ||
  fail "packing changed the input folder: $(stat -c '%a %y' two/Release/data/a.txt)"
leftovers=$(find . -maxdepth 1 -name '*.stage.*' -o -maxdepth 1 -name '*.tmp.*')
[ -z "$leftovers" ] || fail "left behind: $leftovers"

if SOURCE_DATE_EPOCH=yesterday bash "$pack" one bad.7z 2>bad.log || [ -e bad.7z ] ||
  ! grep -q "SOURCE_DATE_EPOCH must be a number" bad.log; then
  fail "a malformed SOURCE_DATE_EPOCH was not refused: $(cat bad.log)"
fi

# The dictionary can be set, after the layout switch; 7zz names 1 MiB
# LZMA2:20. Malformed switches are refused before anything is packed.
mkdir -p dict/Release
seq 1 400000 >dict/Release/data.txt
bash "$pack" --one-block --dictionary=1m dict dict.7z
methods=$(7zz l -slt dict.7z | sed -n 's/^Method = //p' | sort -u | tr '\n' ' ')
[ "$methods" = " LZMA2:20 " ] || fail "--dictionary=1m was not used: $methods"
# Cut into blocks, a block's dictionary is half the block size: here
# 512 KiB (LZMA2:19), where the 2.6 MB file alone would keep a larger one.
bash "$pack" --block-size=1m dict dict-blocks.7z
methods=$(7zz l -slt dict-blocks.7z | sed -n 's/^Method = //p' | sort -u | tr '\n' ' ')
[ "$methods" = " LZMA2:19 " ] || fail "--block-size=1m did not set the dictionary: $methods"
for args in "--dictionary=1x dict refused.7z" "--dictionary= dict refused.7z" \
  "--blocks=2 dict refused.7z" "--one-block refused.7z"; do
  rm -f refused.7z
  # shellcheck disable=SC2086 # each row is a list of arguments
  if bash "$pack" $args 2>refused.log || [ -e refused.7z ]; then
    fail "pack-payload accepted: $args"
  fi
done

((failures == 0)) || exit 1
echo "pack-payload: deterministic"

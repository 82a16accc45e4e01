#!/usr/bin/env bash
# Writes a shortcut under Wine with our writer and reads it back with lnkinfo
# (liblnk), an independent parser: target ID list, relative path, working dir.
# Usage: lnkinfo_check.sh WINE_RUN MAKE_LINK_EXE WINEPREFIX
set -euo pipefail
run=$1 tool=$2
export WINEPREFIX=$3 LC_ALL=C.UTF-8
name="quenlet lnkinfo 测试 100% $$"
root="$WINEPREFIX/drive_c/$name"
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/Lumora/Release"
printf 'MZ0123456789' >"$root/Lumora/Release/Velmar.exe"

# The caller spells the file name in another case than the disk.
"$run" "$tool" "C:\\$name\\Lumora\\Release\\velmar.EXE" "C:\\$name\\Lumora.lnk"
out=$(lnkinfo "$root/Lumora.lnk")

fail=0
expect() {
  if ! grep -qF -- "$1" <<<"$out"; then
    echo "missing in lnkinfo output: $1" >&2
    fail=1
  fi
}
expect "Contains a link target identifier"
expect "Contains a relative path string"
expect "Contains a working directory string"
expect "File size			: 12 bytes"
expect "File attribute flags		: 0x00000080"
expect "Relative path			: ./Velmar.exe"
expect "Working directory		: C:\\$name\\Lumora\\Release"
expect "Number of items		: 6"
expect "Shell folder identifier	: 20d04fe0-3aea-1069-a2d8-08002b30309d"
expect "Volume name		: C:\\"
expect "Class type indicator	: 0x35"
expect "Long name		: $name"
expect "Long name		: Lumora"
expect "Long name		: Release"
expect "Long name		: velmar.EXE"
# The items in path order.
names=$(grep -F "Long name" <<<"$out" | sed 's/.*: //' | tr '\n' '|')
[ "$names" = "$name|Lumora|Release|velmar.EXE|" ] || { echo "item order: $names" >&2; fail=1; }
if grep -qF "Contains a description" <<<"$out" || grep -qF "Location information" <<<"$out"; then
  echo "unexpected parts in the link" >&2
  fail=1
fi
[ $fail -eq 0 ] || { echo "$out" >&2; exit 1; }

# A \\?\ target: the link holds the plain path, its ID list from the drive.
"$run" "$tool" "\\\\?\\C:\\$name\\Lumora\\Release\\velmar.EXE" "C:\\$name\\Prefixed.lnk"
out=$(lnkinfo "$root/Prefixed.lnk")
expect "Volume name		: C:\\"
expect "Working directory		: C:\\$name\\Lumora\\Release"
names=$(grep -F "Long name" <<<"$out" | sed 's/.*: //' | tr '\n' '|')
[ "$names" = "$name|Lumora|Release|velmar.EXE|" ] || { echo "item order: $names" >&2; fail=1; }
[ $fail -eq 0 ] || { echo "$out" >&2; exit 1; }
echo "lnkinfo read the link as written"

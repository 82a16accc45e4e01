#!/usr/bin/env bash
# Runs the hostile-input suite with what only the Unix side can make: Unix
# symbolic links (Wine shows a link to a folder as a reparse point) and a
# small tmpfs that the suite fills to the last byte. Mounting needs root (CI
# runs as root); when it is refused the suite's full-disk case fails and says
# why.
set -euo pipefail
wine_run=$1 exe=$2 scratch=$3 stand_in=$4

cleanup() {
  if mountpoint -q "$scratch/full" 2>/dev/null; then umount "$scratch/full"; fi
  rm -rf "$scratch"
}
cleanup
trap cleanup EXIT

for layout in release-link inner-link; do
  mkdir -p "$scratch/links/$layout/outside/sub"
  echo outside >"$scratch/links/$layout/outside/keep.txt"
  echo deep >"$scratch/links/$layout/outside/sub/deep.txt"
done
# The old application folder itself is a link to a folder outside.
mkdir -p "$scratch/links/release-link/lumora"
ln -s ../outside "$scratch/links/release-link/lumora/Release"
# A link to a folder inside an old application folder. No link to a file:
# Wine 8 shows one as a plain file, and deleting it deletes its target.
mkdir -p "$scratch/links/inner-link/lumora/Release"
echo old >"$scratch/links/inner-link/lumora/Release/a.txt"
ln -s ../../outside "$scratch/links/inner-link/lumora/Release/outside"

# The install folder itself is a link to a user's folder that holds its own
# Release and uninstall.bat; and a link as the chosen parent folder, which
# stays allowed.
mkdir -p "$scratch/links/lumora-link/user/Release/sub" "$scratch/links/lumora-link/apps"
echo mine >"$scratch/links/lumora-link/user/Release/keep.txt"
echo deep >"$scratch/links/lumora-link/user/Release/sub/deep.txt"
echo script >"$scratch/links/lumora-link/user/uninstall.bat"
ln -s ../user "$scratch/links/lumora-link/apps/lumora"
mkdir -p "$scratch/links/parent-link/target"
ln -s target "$scratch/links/parent-link/chosen"

mkdir -p "$scratch/full"
if ! refused=$(mount -t tmpfs -o size=64k,mode=0777 tmpfs "$scratch/full" 2>&1); then
  export QUENLET_FULL_DISK_REFUSED="mount -t tmpfs refused: $refused"
fi

# Wine's powershell.exe is a stub: the suite's own prefix gets the stand-in
# that the uninstall script's two PowerShell lines need.
"$wine_run" cmd /c ver >/dev/null 2>&1 || true
for place in system32 system32/WindowsPowerShell/v1.0; do
  if [ -f "$WINEPREFIX/drive_c/windows/$place/powershell.exe" ]; then
    cp "$stand_in" "$WINEPREFIX/drive_c/windows/$place/powershell.exe"
  fi
done
export WINEDLLOVERRIDES="mscoree,mshtml=;powershell.exe=n"

export QUENLET_HOSTILE_SCRATCH="Z:${scratch//\//\\}"
"$wine_run" "$exe" --gtest_color=no "${@:5}"

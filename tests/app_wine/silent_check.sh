#!/usr/bin/env bash
# Runs the silent-install suite in its own Wine prefix (WINEPREFIX, set by
# ctest), whose profile folders are real folders inside it: a fresh prefix
# links Desktop and the others to the home folder, and the suite makes
# desktop shortcuts. Usage: silent_check.sh WINE_RUN TEST_EXE [ARGS...]
set -euo pipefail
run=$1 exe=$2
: "${WINEPREFIX:?}"
# The first use makes the prefix.
"$run" cmd /c exit >/dev/null 2>&1 || true
for link in "$WINEPREFIX"/drive_c/users/*/*; do
  if [ -L "$link" ]; then
    rm "$link"
    mkdir -p "$link"
  fi
done
status=0
"$run" "$exe" --gtest_color=no "${@:3}" || status=$?
/usr/lib/wine/wineserver -k 2>/dev/null || true
exit $status

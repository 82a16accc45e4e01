#!/usr/bin/env bash
# Runs a Windows program under Wine in the prefix of the build folder that
# holds it (created on first use). Used by ctest as the cross emulator.
set -euo pipefail
exe=$1
if [ -z "${WINEPREFIX:-}" ]; then
  dir=$(cd "$(dirname "$exe")" && pwd)
  while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
  [ "$dir" != / ] || dir=${TMPDIR:-/tmp}
  export WINEPREFIX="$dir/wineprefix"
fi
export WINEDEBUG=${WINEDEBUG:--all}
# winemenubuilder would put menu entries and MIME types into the home folder.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=};winemenubuilder.exe=d"
export WINEARCH=win64
wine=/usr/lib/wine/wine64

# wineboot links a profile's Desktop, Documents, Downloads and the other
# shell folders to the Unix home folder (or its XDG folders): whatever a test
# puts on "the desktop" would land there. Each such link becomes an empty
# folder of the prefix's own; the home folder's content is never touched.
profile_links() {
  [ -d "$WINEPREFIX/drive_c/users" ] || return 0
  find "$WINEPREFIX/drive_c/users" -mindepth 2 -maxdepth 6 -type l
}
own_profile_folders() {
  local link
  while IFS= read -r link; do
    rm -f -- "$link"
    mkdir -p -- "$link"
  done < <(profile_links)
}

if [ ! -f "$WINEPREFIX/.ready" ] || [ -n "$(profile_links)" ]; then
  # One creator at a time; the others wait for it.
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.ready" ]; then
      "$wine" wineboot -i >/dev/null 2>&1 || true
      /usr/lib/wine/wineserver -w || true
      own_profile_folders
      touch "$WINEPREFIX/.ready"
    fi
    # An older prefix, or one that Wine updated since.
    own_profile_folders
  ) 9>"$WINEPREFIX.lock"
fi
exec "$wine" "$@"

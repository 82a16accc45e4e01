#!/usr/bin/env bash
# A prefix that the Wine runner makes, and one it repairs, has profile folders
# of its own: a file written to the desktop stays inside the prefix. HOME
# points into this test's own folder, so a failing runner fills that folder,
# never the real home.
set -euo pipefail
runner=$1 scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch/home"
trap 'WINEPREFIX="$scratch/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" WINEPREFIX="$scratch/prefix"
fail() { echo "FAIL: $*" >&2; exit 1; }

check() {
  local what=$1 users="$WINEPREFIX/drive_c/users"
  local links
  links=$(find "$users" -mindepth 1 -maxdepth 8 -type l)
  [ -z "$links" ] || fail "$what: links left in the profile: $links"
  local profile
  profile=$(find "$users" -mindepth 1 -maxdepth 1 -type d ! -name Public)
  [ -n "$profile" ] || fail "$what: no profile folder"
  for folder in Desktop Documents Downloads Music Pictures Videos AppData/Roaming/Microsoft/Windows/Templates; do
    [ -d "$profile/$folder" ] || fail "$what: $folder is not a folder of the prefix"
  done
  # What a Windows program sees as its desktop.
  "$runner" cmd /c echo probe '>' '%USERPROFILE%\Desktop\probe.txt' >/dev/null 2>&1 || true
  [ -f "$profile/Desktop/probe.txt" ] || fail "$what: the desktop write did not land in the prefix"
  rm -f "$profile/Desktop/probe.txt"
  local home_items
  home_items=$(find "$HOME" -mindepth 1 ! -path "$HOME/.config" ! -path "$HOME/.config/*" ! -path "$HOME/.cache" ! -path "$HOME/.cache/*" ! -path "$HOME/.config/*")
  [ -z "$home_items" ] || fail "$what: written into the home folder: $home_items"
}

"$runner" cmd /c ver >/dev/null 2>&1 || fail "the runner could not start a program"
check "fresh prefix"

# A prefix made before the runner owned its folders: the desktop is a link to
# the home folder again, with a file of the user's in it.
profile=$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public)
rmdir "$profile/Desktop"
echo "the user's own" >"$HOME/mine.txt"
ln -s "$HOME" "$profile/Desktop"
"$runner" cmd /c echo probe '>' '%USERPROFILE%\Desktop\probe.txt' >/dev/null 2>&1 || true
[ "$(cat "$HOME/mine.txt")" = "the user's own" ] || fail "repair: the home folder's file changed"
rm "$HOME/mine.txt"
check "repaired prefix"
echo "ok"

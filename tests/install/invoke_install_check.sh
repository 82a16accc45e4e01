#!/usr/bin/env bash
# perform_install and create_shortcut through the JSON-lines runner (the real
# command table and the default payload), read back by Wine's `reg query`
# (the nine values and the two of Apps & features) and by lnkinfo. Usage: invoke_install_check.sh WINE_RUN QUENLET_INVOKE WINEPREFIX
set -euo pipefail
run=$1 invoke=$2
export WINEPREFIX=$3 LC_ALL=C.UTF-8
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Lumora'
name="quenlet invoke 100% $$"
root="$WINEPREFIX/drive_c/$name"
desktop_link=
cleanup() {
  rm -rf "$root"
  [ -z "$desktop_link" ] || rm -f "$desktop_link"
  "$run" reg delete "$key" /f >/dev/null 2>&1 || true
}
trap cleanup EXIT

exe="C:\\\\$name\\\\lumora\\\\Release\\\\velmar.exe"
replies=$(printf '%s\n' \
  "{\"cmd\":\"perform_install\",\"args\":{\"installPath\":\"C:\\\\$name\"}}" \
  "{\"cmd\":\"create_shortcut\",\"args\":{\"targetPath\":\"$exe\",\"shortcutName\":\"Invoke Test $$\"}}" |
  "$run" "$invoke")
fail=0
want_install="{\"ok\":\"$exe\"}"
[ "$(sed -n 1p <<<"$replies")" = "$want_install" ] || { echo "perform_install: $replies" >&2; fail=1; }
second=$(sed -n 2p <<<"$replies")
grep -qF '{"ok":"快捷方式已创建: C:\\' <<<"$second" || { echo "create_shortcut: $replies" >&2; exit 1; }
# The reply names the link: C:\\...\\Desktop\\Invoke Test N.lnk in JSON.
link_text=${second#*: }
link_text=${link_text%\"\}}
desktop_link="$WINEPREFIX/drive_c/$(sed -e 's/^C:\\\\//' -e 's/\\\\/\//g' <<<"$link_text")"
[ -f "$desktop_link" ] || { echo "no desktop link at $desktop_link" >&2; fail=1; }

out=$("$run" reg query "$key" | tr -d '\r')
folder="C:\\$name\\lumora"
for line in \
  "    DisplayName    REG_SZ    Lumora" \
  "    DisplayVersion    REG_SZ    v3.0.21" \
  "    Publisher    REG_SZ    Lumora" \
  "    InstallLocation    REG_SZ    $folder" \
  "    DisplayIcon    REG_SZ    $folder\\Release\\velmar.exe" \
  "    UninstallString    REG_SZ    \"$folder\\uninstall.bat\"" \
  "    QuietUninstallString    REG_SZ    \"$folder\\uninstall.bat\"" \
  "    NoModify    REG_DWORD    0x1" \
  "    NoRepair    REG_DWORD    0x1"; do
  grep -qxF -- "$line" <<<"$out" || { echo "reg query lacks: $line" >&2; fail=1; }
done
# Apps & features: the unpacked size in KiB, rounded up, and today's date.
bytes=$(find "$root/lumora/Release" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
size=$(printf '0x%x' $(((bytes + 1023) / 1024)))
grep -qxF -- "    EstimatedSize    REG_DWORD    $size" <<<"$out" ||
  { echo "reg query lacks: EstimatedSize $size ($bytes bytes)" >&2; fail=1; }
grep -qxE -- "    InstallDate    REG_SZ    ($(date +%Y%m%d)|$(date -d '1 minute ago' +%Y%m%d))" <<<"$out" ||
  { echo "reg query lacks: InstallDate of today" >&2; fail=1; }
[ "$(grep -c 'REG_' <<<"$out")" -eq 11 ] || { echo "not eleven values" >&2; fail=1; }

[ -f "$root/lumora/Release/velmar.exe" ] || { echo "no velmar.exe" >&2; fail=1; }
info=$(lnkinfo "$desktop_link")
grep -qF "Working directory		: $folder\\Release" <<<"$info" || { echo "lnkinfo: $info" >&2; fail=1; }
grep -qF "Relative path			: ./velmar.exe" <<<"$info" || { echo "lnkinfo: $info" >&2; fail=1; }
[ $fail -eq 0 ] || { echo "$out" >&2; exit 1; }
echo "installed through quenlet-invoke; reg query and lnkinfo agree"

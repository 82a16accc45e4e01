#!/usr/bin/env bash
# The JSON-lines runner reads calls as the page channel reads the page's
# messages and answers them through the installer's own command table: every
# name, and every argument key in its reading order.
set -euo pipefail
exe=$1
runner=$(dirname "$0")/../../cmake/wine-run.sh

# Arrays 100,000 deep inside args: refused unread, and the next line is served.
open=$(head -c 100000 /dev/zero | tr '\0' '[')
close=$(head -c 100000 /dev/zero | tr '\0' ']')

calls=(
  '{"cmd":"save_install_path","args":{"installPath":"D:\\Apps\\中文 \"q\""}}'
  "{\"cmd\":\"perform_install\",\"args\":{\"installPath\":$open$close}}"
  '{"cmd":"get_default_install_path"}'
  '{"cmd":"Perform_Install","args":{"installPath":"x"}}'
  '{"cmd":"create_shortcut","args":{}}'
  'not json'
  '{"cmd":"get_default_install_path","args":[]}'
  '{"id":4,"cmd":"Half\ud800","args":{}}'
  '{"cmd":"try_shutdown_app","args":{"ignored":true}}'
  '{"cmd":"perform_install","args":{"installpath":"D:\\Apps"}}'
  '{"cmd":"create_shortcut","args":{"targetPath":"C:\\a.exe","shortcutName":1}}'
  '{"cmd":"save_install_path","args":{}}'
)
expected=(
  '{"ok":"安装路径已保存"}'
  '{"err":"invalid request: nested deeper than 8 levels"}'
  '{"ok":"D:\\Apps\\中文 \"q\""}'
  '{"err":"Command Perform_Install not found"}'
  '{"err":"invalid args `targetPath` for command `create_shortcut`: command create_shortcut missing required key targetPath"}'
  '{"err":"invalid request: expected {\"cmd\": NAME, \"args\": {...}}"}'
  '{"err":"invalid request: expected {\"cmd\": NAME, \"args\": {...}}"}'
  '{"err":"Command Half� not found"}'
  '{"ok":"软件未在运行"}'
  '{"err":"invalid args `installPath` for command `perform_install`: command perform_install missing required key installPath"}'
  '{"err":"invalid args `shortcutName` for command `create_shortcut`: type must be string, but is number"}'
  '{"err":"invalid args `installPath` for command `save_install_path`: command save_install_path missing required key installPath"}'
)

actual=$(printf '%s\n' "${calls[@]}" | "$runner" "$exe")
want=$(printf '%s\n' "${expected[@]}")
if [ "$actual" != "$want" ]; then
  echo "unexpected replies:"; diff <(echo "$want") <(echo "$actual") | cut -c1-300 || true
  exit 1
fi
echo "quenlet-invoke: ${#calls[@]} calls answered as expected"

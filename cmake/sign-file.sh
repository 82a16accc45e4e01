#!/usr/bin/env bash
# sign-file.sh IN OUT PKCS12 PASSWORD_FILE [TIMESTAMP_URL]
# Writes an Authenticode-signed (SHA-256) copy of IN to OUT with osslsigncode
# ($OSSLSIGNCODE, default osslsigncode). IN is only read. The password goes
# from its file straight to osslsigncode (-readpass), never through argv.
# Failures name their cause; OUT is never left half-written.
set -euo pipefail

if [ $# -lt 4 ] || [ $# -gt 5 ]; then
  echo "usage: sign-file.sh IN OUT PKCS12 PASSWORD_FILE [TIMESTAMP_URL]" >&2
  exit 2
fi
in=$1 out=$2 pkcs12=$3 password_file=$4 timestamp=${5:-}
tool=${OSSLSIGNCODE:-osslsigncode}

fail() {
  echo "signing failed: $*" >&2
  exit 1
}
[ -f "$in" ] && [ -r "$in" ] || fail "cannot read the file to sign: $in"
[ -f "$pkcs12" ] && [ -r "$pkcs12" ] || fail "cannot read the certificate (QUENLET_SIGN_PKCS12): $pkcs12"
[ -f "$password_file" ] && [ -r "$password_file" ] ||
  fail "cannot read the password file (QUENLET_SIGN_PASSWORD_FILE): $password_file"

args=(sign -pkcs12 "$pkcs12" -readpass "$password_file" -h sha256)
[ -z "$timestamp" ] || args+=(-ts "$timestamp")

tmp="$out.tmp.$$"
log="$out.log.$$"
trap 'rm -f "$tmp" "$log"' EXIT
rm -f "$tmp"
if ! "$tool" "${args[@]}" -in "$in" -out "$tmp" >"$log" 2>&1; then
  if grep -q "mac verify failure" "$log"; then
    fail "wrong password for the certificate $pkcs12 (QUENLET_SIGN_PASSWORD_FILE: $password_file)"
  elif grep -q "Failed to extract PKCS#12 data" "$log"; then
    fail "not a PKCS#12 (.pfx/.p12) file: $pkcs12"
  elif [ -n "$timestamp" ] && grep -q "timestamping failed" "$log"; then
    cat "$log" >&2
    fail "the time-stamp server did not answer: $timestamp"
  fi
  cat "$log" >&2
  fail "osslsigncode could not sign $in with $pkcs12"
fi
mv -f "$tmp" "$out"

#!/usr/bin/env bash
# Signing with a throwaway CA and code-signing certificate: the signed copy
# verifies against that CA and stops verifying after a one-byte change, the
# unsigned installer keeps its bytes, the password reaches no log or build
# file, and every broken set-up stops the build with a message naming its
# cause and leaves no signed file behind.
set -euo pipefail
installer=$1 source_dir=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
cd "$work"

failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# A CA, a certificate for code signing issued by it, and its PKCS#12 bundle.
password='throwaway pass phrase 7'
printf '%s\n' "$password" >password.txt
printf 'not it\n' >wrong-password.txt
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=Throwaway CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj "/CN=Throwaway signer" 2>/dev/null
printf '%s\n' "basicConstraints=critical,CA:FALSE" "keyUsage=critical,digitalSignature" \
  "extendedKeyUsage=codeSigning" >signer.ext
openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -out signer.pem \
  -extfile signer.ext 2>/dev/null
openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -out signer.p12 -passout file:password.txt

# build NAME CACHE_ARGS...: configures and builds the fixture in NAME/, all
# output in NAME.log; returns the first failing step's status.
build() {
  local name=$1
  shift
  {
    cmake -S "$source_dir/tests/sign/fixture" -B "$name" -G Ninja -DQUENLET_SOURCE_DIR="$source_dir" \
      -DINPUT="$installer" "$@" && cmake --build "$name"
  } >"$name.log" 2>&1
}

before=$(sha256sum <"$installer")

# The working set-up.
if build good -DQUENLET_SIGN_PKCS12=signer.p12 -DQUENLET_SIGN_PASSWORD_FILE=password.txt; then
  osslsigncode verify -CAfile ca.pem -in good/signed.exe >verify.log 2>&1 ||
    fail "the signed installer does not verify against its CA: $(cat verify.log)"
  grep -q "Message digest algorithm *: SHA256" verify.log || fail "signature digest is not SHA-256: $(cat verify.log)"
  # A byte in the middle of the signed image (code and payload, not the
  # signature) changes: verification must fail.
  cp good/signed.exe tampered.exe
  size=$(stat -c %s "$installer")
  offset=$((size / 2))
  byte=$(od -An -tu1 -j "$offset" -N1 tampered.exe | tr -d ' ')
  printf "$(printf '\\%03o' $(((byte + 1) % 256)))" | dd of=tampered.exe bs=1 seek="$offset" conv=notrunc status=none
  if osslsigncode verify -CAfile ca.pem -in tampered.exe >tampered.log 2>&1; then
    fail "a one-byte change still verifies"
  elif ! grep -q "MISMATCH" tampered.log; then
    fail "a one-byte change failed verification for another reason: $(cat tampered.log)"
  fi
  # Verifying against an unrelated CA fails too: the check above means something.
  openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.pem -days 2 -subj "/CN=Other CA" 2>/dev/null
  if osslsigncode verify -CAfile other.pem -in good/signed.exe >other.log 2>&1; then
    fail "the signature verifies against a CA that did not issue the certificate"
  fi
  if grep -rqF -- "$password" good good.log; then
    fail "the password appears in the build tree or its log: $(grep -rlF -- "$password" good good.log)"
  fi
  echo "ok: signed copy verifies, breaks on a one-byte change, password nowhere in the build"
else
  fail "signing with the right certificate and password failed: $(cat good.log)"
fi
[ "$(sha256sum <"$installer")" = "$before" ] || fail "signing changed the unsigned installer"

# No options: no signing step, no signed file.
if build none && [ ! -e none/signed.exe ] && ! grep -q osslsigncode none/build.ninja; then
  echo "ok: nothing signed without a certificate"
else
  fail "a build without signing options signs or fails: $(cat none.log)"
fi

# Broken set-ups: cache arguments | message the build must stop with.
cases=(
  "-DQUENLET_SIGN_PKCS12=missing.p12 -DQUENLET_SIGN_PASSWORD_FILE=password.txt|QUENLET_SIGN_PKCS12 names no readable file"
  "-DQUENLET_SIGN_PKCS12=signer.p12 -DQUENLET_SIGN_PASSWORD_FILE=missing.txt|QUENLET_SIGN_PASSWORD_FILE names no readable file"
  "-DQUENLET_SIGN_PKCS12=signer.p12|QUENLET_SIGN_PKCS12 is set but QUENLET_SIGN_PASSWORD_FILE is not"
  "-DQUENLET_SIGN_PASSWORD_FILE=password.txt|QUENLET_SIGN_PKCS12 is not"
  "-DQUENLET_SIGN_PKCS12=signer.p12 -DQUENLET_SIGN_PASSWORD_FILE=wrong-password.txt|wrong password for the certificate"
  "-DQUENLET_SIGN_PKCS12=ca.pem -DQUENLET_SIGN_PASSWORD_FILE=password.txt|not a PKCS#12 (.pfx/.p12) file"
  "-DQUENLET_SIGN_PKCS12=signer.p12 -DQUENLET_SIGN_PASSWORD_FILE=password.txt -DQUENLET_SIGN_TIMESTAMP_URL=http://127.0.0.1:9/|the time-stamp server did not answer"
)
n=0
for c in "${cases[@]}"; do
  n=$((n + 1))
  IFS=' ' read -r -a args <<<"${c%%|*}"
  message=${c#*|}
  if build "broken$n" "${args[@]}"; then
    fail "case $n (${c%%|*}) built"
  elif ! grep -qF -- "$message" "broken$n.log"; then
    fail "case $n (${c%%|*}) did not say '$message': $(cat "broken$n.log")"
  elif [ -e "broken$n/signed.exe" ]; then
    fail "case $n (${c%%|*}) left a signed file"
  elif grep -rqF -- "$password" "broken$n" "broken$n.log"; then
    fail "case $n (${c%%|*}) shows the password"
  else
    echo "ok: case $n stops with '$message'"
  fi
done

# A certificate that disappears after configuring stops the next build.
cp signer.p12 gone.p12
build gone -DQUENLET_SIGN_PKCS12=gone.p12 -DQUENLET_SIGN_PASSWORD_FILE=password.txt ||
  fail "signing with a copied certificate failed: $(cat gone.log)"
rm -f gone/signed.exe gone.p12
if cmake --build gone >gone.log 2>&1; then
  fail "signing with a removed certificate built"
elif ! grep -qF "gone.p12" gone.log || [ -e gone/signed.exe ]; then
  fail "a removed certificate did not stop the build naming it: $(cat gone.log)"
else
  echo "ok: a removed certificate stops the build"
fi

[ "$(sha256sum <"$installer")" = "$before" ] || fail "a signing attempt changed the unsigned installer"
if ((failures)); then
  echo "$failures signing checks failed" >&2
  exit 1
fi
echo "signing: all checks passed"

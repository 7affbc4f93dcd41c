#!/bin/sh
# Signs a build with a throw-away certificate made here and checks every signature; then checks
# that the signed setup.exe still finds and unpacks its payload under Wine, that the password
# shows nowhere, and that the unsigned main tree carries no signature at all.
#   check-signing.sh SOURCE_DIR MAIN_TREE   (MAIN_TREE: the x86_64 tree, with unzip-check.exe)
set -eu
src="$1"; main="$2"
. "$src/tests/build/build-like.sh"
work="$src/build/signed"
rm -rf "$work"
mkdir -p "$work"
fail=0
failed() { echo "FAIL: $*"; fail=1; }

# ---- a throw-away CA and a code-signing certificate issued by it; the key under a password
keys="$work/keys"
(umask 077; mkdir -p "$keys"; openssl rand -hex 16 >"$keys/password")
password="$(cat "$keys/password")"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Throw-away Test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" \
  -keyout "$keys/ca.key" -out "$keys/ca.pem" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=Kavro Test Signer" \
  -keyout "$keys/signer.key" -out "$keys/signer.csr" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >"$keys/ext"
openssl x509 -req -in "$keys/signer.csr" -CA "$keys/ca.pem" -CAkey "$keys/ca.key" -CAcreateserial \
  -days 2 -extfile "$keys/ext" -out "$keys/signer.pem" 2>/dev/null
openssl pkcs12 -export -inkey "$keys/signer.key" -in "$keys/signer.pem" -certfile "$keys/ca.pem" \
  -passout "file:$keys/password" -out "$keys/signer.p12"
rm -f "$keys/signer.key" "$keys/ca.key"

# ---- the signed build: demo programs signed before packing, then setup.exe
like_settings "$main" "$work/cache"
build_setup "$src" "$work/win64" x86_64 "$work/cache" \
  -DSIGN_PKCS12="$keys/signer.p12" -DSIGN_PASSWORD_FILE="$keys/password"

verify() {  # verify FILE: a valid signature that chains to the throw-away CA
  if osslsigncode verify -CAfile "$keys/ca.pem" -in "$1" >"$1.verify" 2>&1; then
    echo "signed and verified: $1"
  else
    cat "$1.verify"; failed "no valid signature on $1"
  fi
}
unsigned() {  # unsigned FILE
  if osslsigncode verify -in "$1" >/dev/null 2>&1 || osslsigncode extract-signature -in "$1" -out "$work/sig.der" >/dev/null 2>&1; then
    failed "$1 carries a signature"
  else
    echo "no signature, as built: $1"
  fi
}

verify "$work/win64/bin/setup.exe"

# The payload as the signed installer itself carries it, unpacked under Wine by the
# installer's own extraction; its programs were signed before they were packed.
out="$work/unpacked"
rm -rf "$out"; mkdir -p "$out"
rc=0
"$main/wine-exec" "$main/bin/unzip-check.exe" --setup "Z:$work/win64/bin/setup.exe" "Z:$out" || rc=$?
[ "$rc" -eq 0 ] || failed "the signed setup.exe's payload did not unpack (unzip-check exit $rc)"
if [ -f "$work/win64/resources/payload/unins000.dat" ]; then
  for program in kavro.exe unins000.exe; do
    [ -f "$out/$program" ] || { failed "no $program unpacked"; continue; }
    verify "$out/$program"
  done
fi

# The password stands in no output and no file of the tree but its own private one.
if grep -r -l -F -- "$password" "$work" | grep -v -x -F "$keys/password"; then
  failed "the key's password stands in the files above"
fi
mode="$(stat -c %a "$keys/password")"
[ "$mode" = 600 ] || failed "the password file has mode $mode"

# ---- an unsigned build has no signature, on setup.exe nor on the programs it carries
unsigned "$main/bin/setup.exe"
if [ -f "$main/resources/payload/kavro.exe" ]; then
  unsigned "$main/resources/payload/kavro.exe"
  unsigned "$main/resources/payload/unins000.exe"
fi
[ "$fail" -eq 0 ] && echo "signing: every signature verified, the unsigned build has none"
exit "$fail"

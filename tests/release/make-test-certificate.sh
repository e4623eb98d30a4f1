#!/usr/bin/env bash
# A throw-away code-signing certificate for the signing test, made once per build folder:
# <dir>/certificate.pem (to verify against), <dir>/certificate.p12 (the certificate with its
# key, as a release's signer gets it) and <dir>/password (its password, readable by the owner
# alone). Prints nothing.
# Usage: make-test-certificate.sh <dir>
set -euo pipefail
dir=$1
[[ -f $dir/certificate.p12 && -f $dir/certificate.pem && -f $dir/password ]] && exit 0
mkdir -p "$dir"
umask 077
openssl rand -hex 16 >"$dir/password"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$dir/key.pem" -out "$dir/certificate.pem" \
  -days 3650 -subj "/CN=Quillmere test signing (throw-away)" \
  -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=digitalSignature" 2>/dev/null
openssl pkcs12 -export -inkey "$dir/key.pem" -in "$dir/certificate.pem" -out "$dir/certificate.p12" \
  -passout "file:$dir/password"
rm "$dir/key.pem"

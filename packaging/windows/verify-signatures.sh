#!/usr/bin/env bash
# Checks that each file given carries a valid Authenticode signature made with the release's
# own certificate: verified against that certificate's chain (as the PKCS#12 file holds it) and
# the system's certificate authorities, and signed by that very certificate. A release is
# filled only once this passes.
# Usage: verify-signatures.sh <file>...
# From the environment, as packaging/windows/sign.sh reads them: QUILLMERE_SIGN_PKCS12 and
# QUILLMERE_SIGN_PASSWORD.
set -euo pipefail
[[ -n ${QUILLMERE_SIGN_PKCS12:-} && -r $QUILLMERE_SIGN_PKCS12 ]] ||
  { echo "verify-signatures.sh: QUILLMERE_SIGN_PKCS12 names no readable PKCS#12 file" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%s' "${QUILLMERE_SIGN_PASSWORD-}" >"$work/pass"
openssl pkcs12 -in "$QUILLMERE_SIGN_PKCS12" -passin "file:$work/pass" -nokeys -clcerts \
  -out "$work/signer.pem" 2>"$work/log" &&
  openssl pkcs12 -in "$QUILLMERE_SIGN_PKCS12" -passin "file:$work/pass" -nokeys \
    -out "$work/chain.pem" 2>>"$work/log" ||
  { cat "$work/log" >&2; echo "verify-signatures.sh: cannot read $QUILLMERE_SIGN_PKCS12" >&2; exit 1; }
cat "$work/chain.pem" /etc/ssl/certs/ca-certificates.crt >"$work/authorities.pem" 2>/dev/null ||
  cp "$work/chain.pem" "$work/authorities.pem"
serial=$(openssl x509 -in "$work/signer.pem" -noout -serial | cut -d= -f2)
status=0
for file in "$@"; do
  if ! out=$(osslsigncode verify -CAfile "$work/authorities.pem" -in "$file" 2>&1); then
    echo "$out" >&2
    echo "verify-signatures.sh: $file carries no valid signature" >&2
    status=1
  elif ! grep -qiE "^[[:space:]]*Serial : $serial\$" <<<"$out"; then
    echo "verify-signatures.sh: $file is not signed with the certificate in $QUILLMERE_SIGN_PKCS12" >&2
    status=1
  else
    echo "signature verified: $(basename "$file")"
  fi
done
exit "$status"

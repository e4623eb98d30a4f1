#!/usr/bin/env bash
# Signs a Windows program or installer with Authenticode (osslsigncode), SHA-256.
# Usage: sign.sh <in> <out> <url>   (the same file for in and out signs it in place; <url> is
#        the home page the signature names)
# From the environment, read when it runs (the build files never hold them):
#   QUILLMERE_SIGN_PKCS12     the certificate with its private key, a PKCS#12 file
#   QUILLMERE_SIGN_PASSWORD   its password (handed to osslsigncode in a private file, never on
#                             a command line or in the output)
#   QUILLMERE_SIGN_TIMESTAMP  optional: the URL of an RFC 3161 time-stamp server
set -euo pipefail
in=$1 out=$2 url=$3
[[ -n ${QUILLMERE_SIGN_PKCS12:-} && -r $QUILLMERE_SIGN_PKCS12 ]] ||
  { echo "sign.sh: QUILLMERE_SIGN_PKCS12 names no readable PKCS#12 file" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# mktemp's folder is the caller's alone; printf is a shell builtin, so the password appears in
# no process's arguments.
printf '%s' "${QUILLMERE_SIGN_PASSWORD-}" >"$work/pass"
timestamp=()
[[ -z ${QUILLMERE_SIGN_TIMESTAMP:-} ]] || timestamp=(-ts "$QUILLMERE_SIGN_TIMESTAMP")
if ! osslsigncode sign -pkcs12 "$QUILLMERE_SIGN_PKCS12" -readpass "$work/pass" -h sha256 \
     -n Quillmere -i "$url" \
     "${timestamp[@]}" -in "$in" -out "$work/signed" >"$work/log" 2>&1; then
  cat "$work/log" >&2
  echo "sign.sh: could not sign $in" >&2
  exit 1
fi
mv -f "$work/signed" "$out"

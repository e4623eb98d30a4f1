#!/usr/bin/env bash
# The signed copies of a Windows build: Quillmere.exe, the uninstaller packed in the installer,
# and the installer each carry a valid Authenticode signature by the given certificate, and
# the signed program is the built one with a signature added, nothing else. (The installer
# test installs this signed installer under Wine and starts the signed program.)
# Usage: run-windows-signed.sh <windows-build-dir> <certificate.pem>
set -euo pipefail
build=$(realpath "$1")
certificate=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

for file in "$build"/signed/Quillmere.exe "$build"/signed/Uninstall.exe "$build"/signed/Quillmere-*-setup.exe; do
  [[ -f $file ]] || fail "no signed file $file"
  out=$(osslsigncode verify -CAfile "$certificate" -in "$file" 2>&1) ||
    { echo "$out"; fail "$(basename "$file"): the signature does not verify"; }
  echo "$(basename "$file"): $(grep -E '^(Signature verification|Message digest algorithm|Subject):' <<<"$out" | tr '\n' ' ')"
done
# The unsigned build is the signed program less its signature.
osslsigncode remove-signature -in "$build/signed/Quillmere.exe" -out "$work/unsigned.exe" >/dev/null
cmp -s "$work/unsigned.exe" "$build/program/Quillmere.exe" ||
  fail "the signed Quillmere.exe is not the built one with a signature added"
echo "signed Quillmere.exe less its signature = the built Quillmere.exe"

#!/usr/bin/env bash
# makensis with a signing command that succeeds makes the installer; with one that fails (as
# osslsigncode does when its time-stamp server does not answer) it makes none and fails.
# Usage: check-signing-failure.sh <makensis> <Quillmere.nsi> <makensis -D options...>
set -euo pipefail
makensis=$1 nsi=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
make_installer() {  # signing command
  "$makensis" -V1 -NOCD -DSIGN="$1" -DOUTFILE="$work/setup.exe" -DUNINSTALLER="$work/Uninstall.exe" \
    "${defines[@]}" "$nsi"
}
defines=("$@")
make_installer true >"$work/log" 2>&1 || { cat "$work/log"; fail "the installer could not be made with a signing command that succeeds"; }
[[ -f $work/setup.exe ]] || fail "no installer made"
rm -f "$work/setup.exe"
if make_installer false >"$work/log" 2>&1; then
  fail "makensis succeeded though signing the uninstaller failed"
fi
[[ ! -f $work/setup.exe ]] || fail "an installer was made though signing its uninstaller failed"
echo "a failed signing of the uninstaller fails makensis ($(grep -m1 -iE 'abort|error|returned' "$work/log" || echo 'no installer made'))"

#!/usr/bin/env bash
# Checks that Windows programs carry the usual protections: address space layout
# randomisation (DYNAMIC_BASE, and HIGH_ENTROPY_VA for 64-bit ones), data execution
# prevention (NX_COMPAT), and for the program built here, the stack protector, whose check
# routine the linker's map shows was taken in.
# Usage: check-pe-hardening.sh <program.exe> <its linker map> [other.exe...]
set -euo pipefail
program=$1 map=$2
shift 2
fail() { echo "FAIL: $*" >&2; exit 1; }

flags() {  # file: its PE format and DllCharacteristics, one word a line
  x86_64-w64-mingw32-objdump -p "$1" |
    awk '/^Magic/ { print $NF } /^DllCharacteristics/ { on = 1; next } on && /^\t\t/ { print $1; next } { on = 0 }'
}
for exe in "$program" "$@"; do
  [[ -f $exe ]] || fail "no file $exe"
  have=$(flags "$exe")
  wanted=(DYNAMIC_BASE NX_COMPAT)
  grep -qx '(PE32+)' <<<"$have" && wanted+=(HIGH_ENTROPY_VA)
  for flag in "${wanted[@]}"; do
    grep -qx "$flag" <<<"$have" || fail "$(basename "$exe") lacks $flag (has: $(echo $have))"
  done
  echo "$(basename "$exe"): $(echo $have)"
done
grep -q '__stack_chk_fail' "$map" ||
  fail "$(basename "$program") has no stack protector: its map names no __stack_chk_fail"
echo "$(basename "$program"): stack protector (__stack_chk_fail linked)"

# Sourced by the Windows end-to-end scripts: a temporary folder ($work), a real X server of
# its own ($DISPLAY) and a fresh Wine prefix in it, all removed on exit, and small helpers.
# The sourcing script sets `set -euo pipefail` first.
work=$(mktemp -d)
fail() {
  echo "FAIL: $*" >&2
  if [[ -n ${DISPLAY:-} ]] && import -window root "$work/failure.png" 2>/dev/null; then
    cp "$work/failure.png" "${TMPDIR:-/tmp}/quillmere-$(basename "$0" .sh)-failure.png" &&
      echo "screen at the failure: ${TMPDIR:-/tmp}/quillmere-$(basename "$0" .sh)-failure.png" >&2
  fi
  exit 1
}
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  [[ -n ${xvfb_pid:-} ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Wine of our own: its prefix, no offers to install Mono or Gecko, no menu entries, quiet.
# A UTF-8 locale, so Unix file names and arguments reach Windows whole.
export WINEPREFIX=$work/prefix WINEDEBUG=-all LC_ALL=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
unset QUILLMERE_WINE_USER WAYLAND_DISPLAY

# A display of our own.
source "$(dirname "$0")/x-display.sh"
start_own_display 131 170 "$work/xvfb.log"
[[ -n ${xvfb_pid:-} ]] || fail "no X server"

# The prefix. Wine's own dialog font draws line edits empty (its glyphs come back far too
# tall); DejaVu Sans in its place draws them as Windows does.
mkdir -p "$WINEPREFIX"
wineserver -p >"$work/wine.log" 2>&1 </dev/null || { cat "$work/wine.log" >&2; fail "wineserver"; }
wineboot -i >>"$work/wine.log" 2>&1 </dev/null || { cat "$work/wine.log" >&2; fail "wineboot"; }
reg() { wine reg "$@" >>"$work/wine.log" 2>&1 </dev/null; }
for font in "MS Shell Dlg" "MS Shell Dlg 2"; do
  reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' /v "$font" \
    /d "DejaVu Sans" /f
done

# A registry value as reg.exe prints it ("    Name    REG_TYPE    data"), or nothing.
reg_query() {  # key value
  wine reg query "$1" /v "$2" 2>/dev/null </dev/null | tr -d '\r' | grep -E "^ +$2 " || true
}
free_port() {
  local p
  for _ in $(seq 50); do
    p=$((20000 + RANDOM % 30000))
    ss -Hlun "sport = :$p" | grep -q . || { echo "$p"; return; }
  done
  fail "no free port"
}
listening() { ss -Hlun "sport = :$1" | grep -q .; }

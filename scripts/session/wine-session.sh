# Sourced by the Windows end-to-end tests after `set -euo pipefail`: a temporary folder
# ($work), a real X server of its own ($DISPLAY) and a fresh Wine prefix in it, all removed on
# exit, with x-display.sh's, udp-port.sh's and wine-prefix.sh's helpers and these:
#   fail MESSAGE  ends the script with FAIL: MESSAGE and keeps a screenshot of the display
#   reg ARGS...   reg.exe in the prefix, its output to $work/wine.log
source "$(dirname "${BASH_SOURCE[0]}")/x-display.sh"
source "$(dirname "${BASH_SOURCE[0]}")/udp-port.sh"
source "$(dirname "${BASH_SOURCE[0]}")/wine-prefix.sh"

work=$(mktemp -d)
# Set at once: a prefix of the caller's (test-windows.sh exports one) is not the one ended on exit.
export WINEPREFIX=$work/prefix
fail() {
  echo "FAIL: $*" >&2
  if [[ -n ${DISPLAY:-} ]] && import -window root "$work/failure.png" 2>/dev/null; then
    cp "$work/failure.png" "${TMPDIR:-/tmp}/quillmere-$(basename "$0" .sh)-failure.png" &&
      echo "screen at the failure: ${TMPDIR:-/tmp}/quillmere-$(basename "$0" .sh)-failure.png" >&2
  fi
  exit 1
}
cleanup() {
  stop_wine_prefix
  stop_own_display
  rm -rf "$work"
}
trap cleanup EXIT

# A UTF-8 locale, so Unix file names and arguments reach Windows whole.
export LC_ALL=C.UTF-8
unset QUILLMERE_WINE_USER WAYLAND_DISPLAY

# A display of our own.
start_own_display "$work/xvfb.log"
[[ -n ${xvfb_pid:-} ]] || fail "no X server"

start_wine_prefix "$WINEPREFIX" "$work/wine.log" ||
  { cat "$work/wine.log" >&2; fail "Wine could not make its prefix"; }
reg() { wine reg "$@" >>"$work/wine.log" 2>&1 </dev/null; }

# Sourced by the Linux end-to-end tests and the benchmark after `set -euo pipefail`: a
# temporary folder ($work) and a real X server of its own, both gone on exit with every
# process the script started in the background, and the real program with a store file of
# its own in $work/home, started in that X server and Start pressed. With x-display.sh's and
# udp-port.sh's helpers:
#   fail MESSAGE           ends the script with FAIL: MESSAGE
#   write_store PORT LOG   a store file: that port, logging to LOG
#   write_store_on_free_port [LOG]
#                          the same for a free port ($port) and LOG ($log; $work/syslog.log
#                          unless told)
#   start_program PROGRAM  starts it; sets app_pid and wid (its main window, found by the
#                          title in $QUILLMERE_WINDOW_TITLE, which the build gives)
#   press_start PORT       presses Start and waits until the port is bound
work=$(mktemp -d)
cleanup() {
  local pids
  pids=$(jobs -p)
  [[ -n $pids ]] && kill $pids 2>/dev/null
  stop_own_display
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/x-display.sh"
source "$(dirname "${BASH_SOURCE[0]}")/udp-port.sh"
start_own_display "$work/xvfb.log"
[[ -n ${xvfb_pid:-} ]] || fail "no X server"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

write_store() {
  export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
  mkdir -p "$XDG_CONFIG_HOME/Morvant"
  printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Morvant\\Quillmere]\r\n"Port"=dword:%08x\r\n"SaveLog"=dword:00000001\r\n"Log"="%s"\r\n' \
    "$1" "$2" >"$XDG_CONFIG_HOME/Morvant/Quillmere.reg"
}

write_store_on_free_port() {
  port=$(free_udp_port) || fail "no free port"
  log=${1:-$work/syslog.log}
  write_store "$port" "$log"
}

start_program() {
  local try
  for try in 1 2; do
    "$1" >"$work/app.log" 2>&1 &
    app_pid=$!
    if wid=$(window_titled "${QUILLMERE_WINDOW_TITLE:?the window title, from the build}" 200); then
      sleep 0.5
      return 0
    fi
    cat "$work/app.log" >&2
    # Rarely, in a full run, Qt could not connect to an X server that had just answered
    # xdpyinfo; the cause is not known yet. That is no fault of the program under test: it
    # gets one more start in a fresh server, and the server's log is kept in the output.
    if [[ $try == 1 ]] && ! kill -0 "$app_pid" 2>/dev/null &&
       grep -q 'could not connect to display' "$work/app.log"; then
      echo "note: the program could not connect to $DISPLAY; its X server's log follows, then a fresh server" >&2
      cat "$work/xvfb.log" >&2
      stop_own_display
      start_own_display "$work/xvfb.log"
      [[ -n ${xvfb_pid:-} ]] || fail "no X server"
      continue
    fi
    fail "the window did not appear"
  done
}

press_start() {
  # The first button of the tool bar, below the menu bar.
  xdotool mousemove --window "$wid" 20 38 click 1
  wait_until 50 listening "$1" || fail "Start did not bind port $1"
}

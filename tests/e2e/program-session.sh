# Sourced by the Linux end-to-end scripts after `set -euo pipefail`: a temporary folder
# ($work) and a real X server of its own, both gone on exit with every process the script
# started in the background, and the real program with a store file of its own in
# $work/home, started in that X server and Start pressed.
#   fail MESSAGE           ends the script with FAIL: MESSAGE
#   free_udp_port          prints a UDP port nobody holds
#   write_store PORT LOG   a store file: that port, logging to LOG
#   start_program PROGRAM  starts it; sets app_pid and wid (its main window)
#   press_start PORT       presses Start and waits until the port is bound
work=$(mktemp -d)
cleanup() {
  local pids
  pids=$(jobs -p)
  [[ -n $pids ]] && kill $pids 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/x-display.sh"
start_own_display 91 130 "$work/xvfb.log"
[[ -n ${xvfb_pid:-} ]] || fail "no X server"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

free_udp_port() {
  # bash cannot bind-test a UDP port, so take one from the ephemeral range that ss does not list.
  local p
  for _ in $(seq 50); do
    p=$((20000 + RANDOM % 30000))
    ss -Hlun "sport = :$p" | grep -q . || { echo "$p"; return 0; }
  done
  return 1
}

write_store() {
  export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
  mkdir -p "$XDG_CONFIG_HOME/Morvant"
  printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Morvant\\Quillmere]\r\n"Port"=dword:%08x\r\n"SaveLog"=dword:00000001\r\n"Log"="%s"\r\n' \
    "$1" "$2" >"$XDG_CONFIG_HOME/Morvant/Quillmere.reg"
}

start_program() {
  "$1" >"$work/app.log" 2>&1 &
  app_pid=$!
  wid=$(window_titled "Morvant Quillmere" 200) ||
    fail "the window did not appear"
  sleep 0.5
}

press_start() {
  # The first button of the tool bar, below the menu bar.
  xdotool mousemove --window "$wid" 20 38 click 1
  for _ in $(seq 50); do ss -Hlun "sport = :$1" | grep -q . && break; sleep 0.1; done
  ss -Hlun "sport = :$1" | grep -q . || fail "Start did not bind port $1"
}

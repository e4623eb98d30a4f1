# Sourced by the end-to-end scripts. start_own_display LOG starts a real X server (Xvfb) on
# a display number the server itself chooses, exports DISPLAY and sets xvfb_pid, which stays
# unset when none would start. The server writes to LOG. Its screen is 1024 x 768 unless
# XVFB_SCREEN says otherwise (WIDTHxHEIGHTxDEPTH).
#   stop_own_display             ends that server and waits until it has gone
#   visible_windows TITLE        the ids of the visible windows titled exactly TITLE, one a
#                                line; status 1 when there is none
#   window_titled TITLE [TENTHS] the first such window's id, waiting for it (60 s unless told)
#   no_window_titled TITLE       true when no visible window is titled so
#   wait_until TENTHS COMMAND... true as soon as COMMAND succeeds, tried every tenth of a
#                                second for at most TENTHS tries
start_own_display() {
  # The server takes the first number whose lock it can create and writes it once it listens:
  # two scripts started together can never pick the same one, nor talk to each other's server.
  local number_file=$1.display n=''
  Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1024x768x24}" -nolisten tcp \
    3>"$number_file" >"$1" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    n=$(head -1 "$number_file" 2>/dev/null) || true
    [[ $n =~ ^[0-9]+$ ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [[ $n =~ ^[0-9]+$ ]] && DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
    export DISPLAY=":$n"
    return 0
  fi
  kill "$xvfb_pid" 2>/dev/null || true
  unset xvfb_pid DISPLAY
}

# Ends the server start_own_display started and waits until it is gone: a server still
# shutting down could otherwise remove the socket of the next one to take its number.
stop_own_display() {
  [[ -n ${xvfb_pid:-} ]] || return 0
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  unset xvfb_pid
}

visible_windows() {
  local out
  for _ in $(seq 20); do
    out=$(xdotool search --onlyvisible --name "^$1\$" 2>&1) && { printf '%s\n' "$out"; return 0; }
    # xdotool also ends with status 1 when a window vanishes while it walks the window tree
    # (Wine makes and drops windows as a program starts): Xlib's error report, and no answer.
    # Ask again.
    [[ $out == *"X Error"* ]] || return 1
    sleep 0.05
  done
  echo "xdotool: $out" >&2
  return 2
}
window_titled() {
  local ids
  for _ in $(seq "${2:-600}"); do
    ids=$(visible_windows "$1") && { head -1 <<<"$ids"; return 0; }
    sleep 0.1
  done
  return 1
}
no_window_titled() {
  local status=0
  visible_windows "$1" >/dev/null || status=$?
  [[ $status -eq 1 ]]
}

wait_until() {  # tries (tenths of a second), command...
  local tries=$1
  shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
  "$@"
}

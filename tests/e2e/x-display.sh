# Sourced by the end-to-end scripts. start_own_display FIRST LAST LOG starts a real X server
# (Xvfb) on the first free display number from FIRST to LAST, exports DISPLAY and sets
# xvfb_pid, which stays unset when none would start. The server writes to LOG.
start_own_display() {
  local n
  for n in $(seq "$1" "$2"); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$3" 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    xdpyinfo >/dev/null 2>&1 && return 0
    kill "$xvfb_pid" 2>/dev/null || true
    unset xvfb_pid DISPLAY
  done
}

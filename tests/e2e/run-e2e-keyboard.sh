#!/usr/bin/env bash
# End to end without a mouse: the real program in a real X server, driven by keys alone as a
# keyboard-only user drives it. Tab reaches the tool bar, Space starts the collector, rows are
# selected and copied, the settings dialog is opened from the tool bar and closed, the
# collector is stopped, the About box's address is opened, and File > Exit is reached through
# the menu bar's Alt key.
# Usage: run-e2e-keyboard.sh <path-to-Quillmere> [screenshot.png]
set -euo pipefail
program=$1
shot=${2:-}
source "$(dirname "$0")/../../scripts/session/program-session.sh"
write_store_on_free_port
# The browser the About box opens: a stand-in first on PATH (Qt's choice before any other)
# that notes the address it was given.
mkdir "$work/bin"
printf '#!/bin/sh\necho "$1" >"%s.part" && mv "%s.part" "%s"\n' \
  "$work/browser" "$work/browser" "$work/browser" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"
start_program "$program"
xdotool windowfocus --sync "$wid"
keys() { xdotool key --delay 80 "$@"; sleep 0.3; }
bound() { ss -Hlun "sport = :$port" | grep -q .; }

# The list has the focus when the window opens; Tab goes on to the tool bar, at Start.
keys Tab space
wait_until 50 bound || fail "Tab, Space did not start the collector on port $port"

for m in "<34>Oct 11 22:14:15 mymachine su: 'su root' failed for guest on /dev/pts/8" \
         "<13>Feb  5 17:32:18 10.0.0.99 Use the BFG!" "<14>Dec  1 08:00:00 router1 link up on port 3"; do
  printf '%s' "$m" >"/dev/udp/127.0.0.1/$port"
  sleep 0.05
done
# Logged means handed to the list, which shows it at its next frame.
logged() { [[ -f $log && $(wc -l <"$log") -ge 3 ]]; }
wait_until 100 logged || fail "the datagrams did not arrive"
sleep 0.5

# From Stop (the focus moved there when Start disabled itself) Tab goes back to the list: the
# first two rows selected, then copied.
keys Tab Home shift+Down ctrl+c
two_rows_copied() {
  copied=$(xclip -o -selection clipboard 2>/dev/null | tr -d '\r')
  [[ $(wc -l <<<"$copied") -eq 2 && $copied == *"'su root' failed"* && $copied == *"Use the BFG!"* ]]
}
wait_until 50 two_rows_copied || { echo "$copied" >&2; fail "expected the first two rows on the clipboard"; }
[[ -n $shot ]] && import -window "$wid" "$shot"

# Back to the tool bar; End reaches Settings, Enter opens the dialog, Esc closes it.
keys shift+Tab End Return
window_titled Settings 50 >/dev/null || fail "Enter on Settings did not open the settings dialog"
keys Escape
for _ in $(seq 30); do no_window_titled Settings && break; sleep 0.1; done
no_window_titled Settings || fail "Esc did not close the settings dialog"

# Home reaches the first enabled button, Stop; Space stops.
keys Home space
wait_until 50 eval '! bound' || fail "Home, Space did not stop the collector"

# Help > About; Tab reaches the address, Enter opens it.
keys alt Right Right Return Return
window_titled "About $QUILLMERE_WINDOW_TITLE" 50 >/dev/null || fail "Alt, Right, Right, Enter, Enter did not open the About box"
keys Tab Return
wait_until 50 test -s "$work/browser" || fail "Enter on the address started no browser"
grep -q '^https\?://' "$work/browser" || fail "the browser was given $(cat "$work/browser"), not an address"
keys Escape
for _ in $(seq 30); do no_window_titled "About $QUILLMERE_WINDOW_TITLE" && break; sleep 0.1; done
no_window_titled "About $QUILLMERE_WINDOW_TITLE" || fail "Esc did not close the About box"

# Alt alone takes the focus to the menu bar; File opens, Up reaches Exit.
keys alt Return Up Return
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "Alt, Enter, Up, Enter did not reach File > Exit"
wait "$app_pid" || fail "the program ended with an error"
app_pid=
echo "e2e-keyboard: started, 2 rows copied, settings opened and closed, stopped, address opened," \
  "exited: no mouse"

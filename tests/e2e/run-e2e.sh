#!/usr/bin/env bash
# End to end: the real program in a real X server. A temporary home holds a store file
# (a free port, logging to a temporary file); Start is pressed through the X server,
# datagrams come from another process, then the log file and the copied rows are checked.
# Usage: run-e2e.sh <path-to-Quillmere> [screenshot.png]
set -euo pipefail
program=$1
shot=${2:-}
source "$(dirname "$0")/../../scripts/session/program-session.sh"
write_store_on_free_port
start_program "$program"
press_start "$port"

messages=(
  "<34>Oct 11 22:14:15 mymachine su: 'su root' failed for guest on /dev/pts/8"
  "<13>Feb  5 17:32:18 10.0.0.99 Use the BFG!"
  "plain text without priority"
)
for m in "${messages[@]}"; do printf '%s' "$m" >"/dev/udp/127.0.0.1/$port"; sleep 0.05; done
printf 'bytes \xff\xfe kept' >"/dev/udp/127.0.0.1/$port"

expected=$(printf '%s\r\n' "${messages[@]}"; printf 'bytes \xff\xfe kept\r\n')
for _ in $(seq 100); do
  [[ -f $log && $(wc -l <"$log") -ge 4 ]] && break
  sleep 0.05
done
[[ "$(cat "$log")" == "$expected" ]] || { od -c "$log" | head; fail "log file differs"; }

# Select every row and copy them with the keyboard.
sleep 0.3
xdotool mousemove --window "$wid" 200 120 click 1
xdotool key --window "$wid" ctrl+a ctrl+c
sleep 0.3
copied=$(xclip -o -selection clipboard | tr -d '\r')
grep -qF "Security.Critical Oct 11 22:14:15 127.0.0.1 mymachine su: 'su root' failed for guest on /dev/pts/8" <<<"$copied" ||
  { echo "$copied"; fail "copied rows lack the first datagram"; }
grep -qF "UserLevel.Notice Feb 5 17:32:18 127.0.0.1 10.0.0.99 Use the BFG!" <<<"$copied" ||
  { echo "$copied"; fail "copied rows lack the second datagram"; }
grep -qE "^None.None .* 127.0.0.1  plain text without priority$" <<<"$copied" ||
  { echo "$copied"; fail "copied rows lack the third datagram"; }
[[ $(wc -l <<<"$copied") -eq 4 ]] || { echo "$copied"; fail "expected 4 copied rows"; }

[[ -n $shot ]] && import -window "$wid" "$shot"

# File > Exit (the menu's last item) ends the program, which stops the collector first.
kill -0 "$app_pid" 2>/dev/null || fail "the program died"
xdotool mousemove --window "$wid" 20 8 click 1
sleep 0.3
xdotool key Up Return
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "File > Exit did not end the program"
wait "$app_pid" || fail "the program ended with an error"
app_pid=
echo "e2e: 4 datagrams logged and copied through the real program on port $port"

#!/usr/bin/env bash
# End to end on Windows: the real Quillmere.exe under Wine in a real X server, driven through
# the X server as a user would. Its own Wine prefix holds the settings (a free port, logging
# on, to a file in a folder whose name no single-byte code page can write). Start is pressed;
# datagrams come from this script; then the log file's bytes, the rows copied through the
# clipboard (Wine shares it with X), a port changed in the settings dialog (the registry and
# the running collector follow) and File > Exit are checked.
# Usage: run-windows-app.sh <Quillmere.exe> [screenshot.png]
set -euo pipefail
program=$(realpath "$1")
shot=${2:-}
source "$(dirname "$0")/../../scripts/session/wine-session.sh"

port=$(free_udp_port) || fail "no free port"
# Cyrillic and Chinese in one folder name: the path reaches Windows only through its wide calls.
log_dir="$work/Журнал 日志"
mkdir -p "$log_dir"
log="$log_dir/syslog.log"
key='HKCU\Software\Morvant\Quillmere'
reg add "$key" /v Port /t REG_DWORD /d "$port" /f
reg add "$key" /v SaveLog /t REG_DWORD /d 1 /f
reg add "$key" /v Log /t REG_SZ /d "Z:${log//\//\\}" /f

wine "$program" >"$work/app.log" 2>&1 </dev/null &
app_pid=$!
wid=$(window_titled "$QUILLMERE_WINDOW_TITLE") || fail "the window did not appear"
sleep 1

click() {  # window x y
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

# Start: the first button of the tool bar, below the menu bar.
click "$wid" 20 36
wait_until 50 listening "$port" || fail "Start did not bind port $port"

# Three texts, a Windows-1252 one (the ANSI code page of an English Wine) and a UTF-8 one.
messages=(
  "<34>Oct 11 22:14:15 mymachine su: 'su root' failed for guest on /dev/pts/8"
  "<13>Feb  5 17:32:18 10.0.0.99 Use the BFG!"
  "plain text without priority"
)
for m in "${messages[@]}"; do printf '%s' "$m" >"/dev/udp/127.0.0.1/$port"; sleep 0.05; done
printf '<14>Dec  1 08:00:00 legacy caf\xe9 \x80 5' >"/dev/udp/127.0.0.1/$port"
sleep 0.05
printf '<14>Dec  1 08:00:01 modern Müller €' >"/dev/udp/127.0.0.1/$port"

expected=$(printf '%s\r\n' "${messages[@]}"
           printf '<14>Dec  1 08:00:00 legacy caf\xe9 \x80 5\r\n'
           printf '<14>Dec  1 08:00:01 modern Müller €\r\n')
log_complete() { [[ -f $log && $(wc -l <"$log") -ge 5 ]]; }
wait_until 100 log_complete || true
[[ "$(cat "$log" 2>/dev/null)" == "$expected" ]] || { od -c "$log" | head -20; fail "log file differs"; }

# Select every row and copy them with the keyboard.
click "$wid" 200 120
sleep 0.3
xdotool key ctrl+a ctrl+c
sleep 0.5
copied=$(xclip -o -selection clipboard | tr -d '\r')
expect_copied() {
  grep -qF -- "$1" <<<"$copied" || { echo "$copied" >&2; fail "copied rows lack: $1"; }
}
expect_copied "Security.Critical Oct 11 22:14:15 127.0.0.1 mymachine su: 'su root' failed for guest on /dev/pts/8"
expect_copied "UserLevel.Notice Feb 5 17:32:18 127.0.0.1 10.0.0.99 Use the BFG!"
expect_copied "127.0.0.1  plain text without priority"
expect_copied "UserLevel.Info Dec 1 08:00:00 127.0.0.1 legacy café € 5"
expect_copied "UserLevel.Info Dec 1 08:00:01 127.0.0.1 modern Müller €"
[[ $(wc -l <<<"$copied") -eq 5 ]] || { echo "$copied" >&2; fail "expected 5 copied rows"; }

[[ -n $shot ]] && import -window "$wid" "$shot"

# File > Settings...: type a new port over the old one, Enter presses OK. The registry holds
# it and the running collector moves there.
new_port=$(free_udp_port) || fail "no free port"
click "$wid" 20 10
sleep 0.5
xdotool key Down Return
window_titled Settings >/dev/null || fail "the settings dialog did not appear"
sleep 0.5
xdotool key End BackSpace BackSpace BackSpace BackSpace BackSpace
xdotool type "$new_port"
xdotool key Return
wait_until 50 listening "$new_port" || fail "the collector did not move to port $new_port"
wait_until 20 eval '! listening "$port"' || fail "port $port is still held"
stored=$(reg_query "$key" Port)
grep -qiE "REG_DWORD +0x0*$(printf '%x' "$new_port")\$" <<<"$stored" ||
  { echo "$stored" >&2; fail "the registry lacks the new port"; }
# OK stored the log path again: the next datagram must still reach the same file (reg.exe
# would print the path's characters in the console's code page, so the file tells).
printf 'after the move' >"/dev/udp/127.0.0.1/$new_port"
moved() { [[ $(tail -n 1 "$log" | tr -d '\r') == "after the move" ]]; }
wait_until 50 moved || fail "no datagram logged on the new port"

# File > Exit (the menu's last item) ends the program.
kill -0 "$app_pid" 2>/dev/null || fail "the program died"
click "$wid" 20 10
sleep 0.5
xdotool key Up Return
wait_until 100 eval '! kill -0 "$app_pid" 2>/dev/null' || fail "File > Exit did not end the program"
wait "$app_pid" || fail "the program ended with an error"
wait_until 50 eval '! listening "$new_port"' || fail "the port stayed bound after Exit"
echo "windows-app: 6 datagrams logged, 5 rows copied, port $port moved to $new_port, exited"

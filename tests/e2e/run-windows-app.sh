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
work=$(mktemp -d)
fail() {
  echo "FAIL: $*" >&2
  [[ -n ${DISPLAY:-} ]] && import -window root "$work/failure.png" 2>/dev/null &&
    cp "$work/failure.png" "${TMPDIR:-/tmp}/quillmere-windows-app-failure.png" &&
    echo "screen at the failure: ${TMPDIR:-/tmp}/quillmere-windows-app-failure.png" >&2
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
for n in $(seq 131 170); do
  [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  xdpyinfo >/dev/null 2>&1 && break
  kill "$xvfb_pid" 2>/dev/null || true
  unset xvfb_pid DISPLAY
done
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

free_port() {
  local p
  for _ in $(seq 50); do
    p=$((20000 + RANDOM % 30000))
    ss -Hlun "sport = :$p" | grep -q . || { echo "$p"; return; }
  done
  fail "no free port"
}
listening() { ss -Hlun "sport = :$1" | grep -q .; }
wait_until() {  # tries (tenths of a second), command...
  local tries=$1
  shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
  "$@"
}

port=$(free_port)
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
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Morvant Quillmere$' | head -1) ||
  fail "the window did not appear"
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
new_port=$(free_port)
click "$wid" 20 10
sleep 0.5
xdotool key Down Return
dialog=$(timeout 20 xdotool search --sync --onlyvisible --name '^Settings$' | head -1) ||
  fail "the settings dialog did not appear"
sleep 0.5
xdotool key End BackSpace BackSpace BackSpace BackSpace BackSpace
xdotool type "$new_port"
xdotool key Return
wait_until 50 listening "$new_port" || fail "the collector did not move to port $new_port"
wait_until 20 eval '! listening "$port"' || fail "port $port is still held"
stored=$(wine reg query "$key" /v Port 2>/dev/null </dev/null | tr -d '\r')
grep -qiE "Port +REG_DWORD +0x0*$(printf '%x' "$new_port")\$" <<<"$stored" ||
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

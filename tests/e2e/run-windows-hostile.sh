#!/usr/bin/env bash
# End to end on Windows: hostile bytes and a flood into the real Quillmere.exe under Wine in a
# real X server. Its own Wine prefix holds the settings (a free port, logging on); Start is
# pressed; datagrams no device should send (every control byte, invalid UTF-8, terminal escape
# sequences, right-to-left overrides, 8 KB of 4-byte characters, NUL-only, empty) arrive, then
# a flood while File > Settings... is open. The window must stay, the log file must hold every
# datagram's bytes in order, the list the newest 1001, and File > Exit must end it cleanly.
# Usage: run-windows-hostile.sh <Quillmere.exe> [flood size] [datagrams per second]
set -euo pipefail
program=$(realpath "$1")
flood=${2:-5000}
rate=${3:-1000}  # datagrams per second
rows=1001  # the list keeps the newest 1001
((flood >= rows)) || { echo "the flood must fill the list: at least $rows" >&2; exit 2; }
source "$(dirname "$0")/../../scripts/session/wine-session.sh"

port=$(free_udp_port) || fail "no free port"
log="$work/syslog.log"
key='HKCU\Software\Morvant\Quillmere'
reg add "$key" /v Port /t REG_DWORD /d "$port" /f
reg add "$key" /v SaveLog /t REG_DWORD /d 1 /f
reg add "$key" /v Log /t REG_SZ /d "Z:${log//\//\\}" /f

# The sender. Each command appends to $work/expected what the log must then hold: each
# datagram up to its first NUL (the collector receives at most 8192 bytes, and every datagram
# here fits), then CR LF.
cat >"$work/send.py" <<'PY'
import socket, subprocess, sys, time

def line(d):
    assert len(d) <= 8192
    return d.split(b"\0")[0] + b"\r\n"

def socket_state(port):
    """The collector's socket as Linux sees it: bytes queued, datagrams dropped."""
    with open("/proc/net/udp") as f:
        for row in f.readlines()[1:]:
            p = row.split()
            if int(p[1].split(":")[1], 16) == port:
                return int(p[4].split(":")[1], 16), int(p[-1])
    sys.exit("the collector's socket is gone")

def receive_buffer(port):
    out = subprocess.run(["ss", "-Hlumn", f"sport = :{port}"], capture_output=True,
                         text=True, check=True).stdout
    return int(out.split("rb")[1].split(",")[0])

def hostile():
    ctl = bytes(range(1, 32)) + b"\x7f"
    four = "".join(chr(c) for c in (0x1F600, 0x10348, 0x1D11E, 0x10FFFF)).encode()
    return [
        b"<13>Jan  1 00:00:00 ctl every control byte [" + ctl + b"] end",
        b"C1 as bytes [" + bytes(range(0x80, 0xA0)) + b"] and as UTF-8 ["
        + "".join(chr(c) for c in range(0x80, 0xA0)).encode() + b"]",
        # lone continuations, overlongs, UTF-16 surrogates, above U+10FFFF, bytes never in
        # UTF-8, then a sequence cut short by the datagram's end
        b"<13>bad utf8 \x80\xbf \xc0\xaf \xe0\x80\xaf \xf0\x80\x80\xaf \xed\xa0\x80\xed\xb0\x80"
        b" \xf4\x90\x80\x80 \xf5\xf8\xfc\xfe\xff \xc3 \xe2\x82 \xf0\x9f\x98",
        b"\xf0\x9f\x98",
        b"<13>Jan  1 00:00:00 ansi \x1b[31mred\x1b[0m \x1b[2J\x1b[H \x1b]0;title\x07"
        b" \x1b]8;;http://x/\x1b\\link\x1b]8;;\x1b\\ \x1bP+q\x1b\\ \x1b[6n \x9b31m \x1bc",
        "<13>Jan  1 00:00:00 \u202ehost bidi \u202etxt.exe\u202c \u2067rli\u2069 \u202dlro\u202c"
        " \u200frlm \u061calm \ufeffbom \u200dzwj".encode(),
        "\U0001F600".encode() * 2048,
        four * 512,
        b"<13>line one\r\nline two\n\rline three\r",
        b"\0",
        b"\0" * 1000,
        b"",
        b"before NUL\0after NUL \x01\xff",
        b"<13>Jan  1 00:00:00 after the hostile ones",
    ]

def flood_datagram(i):
    return b"<13>Mar  3 03:03:03 flooder seq %06d" % i

def send_all(port, datagrams, rate):
    """Sends at about `rate` per second, never letting the socket's queue pass half its
    buffer: a collector slowed by the machine's load makes the sender wait, not the kernel
    drop. A collector that stops taking datagrams for 60 s fails the run."""
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    limit = receive_buffer(port) // 2
    start = time.monotonic()
    waited = 0.0
    top = 0
    with open(sys.argv[3], "ab") as expected:
        for i, d in enumerate(datagrams):
            ahead = start + i / rate - time.monotonic()
            if ahead > 0:
                time.sleep(ahead)
            if i % 16 == 0:
                queued, _ = socket_state(port)
                top = max(top, queued)
                began = moved = time.monotonic()
                while queued > limit:
                    if time.monotonic() - moved > 60:
                        sys.exit(f"the collector took nothing for 60 s after datagram {i}")
                    time.sleep(0.002)
                    before, (queued, _) = queued, socket_state(port)
                    if queued < before:
                        moved = time.monotonic()
                waited += time.monotonic() - began
            s.sendto(d, ("127.0.0.1", port))
            expected.write(line(d))
    took = time.monotonic() - start
    print(f"{len(datagrams)} {took:.1f} {waited:.1f} {top} {limit}")

command, port = sys.argv[1], int(sys.argv[2])
if command == "hostile":
    send_all(port, hostile(), 50)
elif command == "flood":
    count, rate = int(sys.argv[4]), float(sys.argv[5])
    send_all(port, [flood_datagram(i) for i in range(count)], rate)
elif command == "drops":
    print(socket_state(port)[1])
elif command == "bytes":  # one hostile datagram, for the clipboard check
    sys.stdout.buffer.write(hostile()[int(sys.argv[4])])
PY
send() { python3 "$work/send.py" "$1" "$port" "$work/expected" "${@:2}"; }
: >"$work/expected"

# The log holds what $work/expected holds, byte for byte; waits until it is as long.
log_size() { stat -c %s "$log" 2>/dev/null || echo 0; }
log_long_enough() { (($(log_size) >= $(stat -c %s "$work/expected"))); }
check_log() {
  wait_until 600 log_long_enough || true
  cmp "$work/expected" "$log" >&2 || {
    echo "the socket dropped $(send drops) datagrams" >&2
    fail "the log file differs from the datagrams sent ($1)"
  }
}
alive() {
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended ($1)"
  xdotool getwindowname "$wid" >/dev/null 2>&1 || fail "the main window is gone ($1)"
}
# Every row, copied with the keyboard, into $copied; waits until it holds text matching $1.
copied_matches() {
  copied=$(xclip -o -selection clipboard 2>/dev/null | tr -d '\r')
  grep -qE -- "$1" <<<"$copied"
}
copy_rows() {
  xdotool mousemove --window "$wid" 200 120 click 1
  sleep 0.3
  xdotool key ctrl+a ctrl+c
  wait_until 100 copied_matches "$1" || { head -c 2000 <<<"$copied" >&2; fail "copy: $2"; }
}
# CPU seconds of the program and of this prefix's Wine server (other prefixes have their own).
cpu() { awk -v hz="$(getconf CLK_TCK)" '{ printf "%.2f", ($14 + $15) / hz }' "/proc/$1/stat"; }
cpu_now() {
  local server
  server=$(wine_server_pid) && server=$(cpu "$server") || server=0
  echo "$(cpu "$app_pid") $server"
}

wine "$program" >"$work/app.log" 2>&1 </dev/null &
app_pid=$!
wid=$(window_titled "$QUILLMERE_WINDOW_TITLE") || fail "the window did not appear"
sleep 1

# Start: the first button of the tool bar, below the menu bar.
xdotool mousemove --window "$wid" 20 36 click 1
wait_until 50 listening "$port" || fail "Start did not bind port $port"

sent=$(send hostile) || fail "sending the hostile datagrams"
read -r hostile_sent _ <<<"$sent"
check_log "hostile datagrams"
alive "after the hostile datagrams"
# Copy reads the bytes the list keeps in full: 4-byte characters and direction overrides come
# through whole, and the 8 KB row is not cut to what a cell shows.
copy_rows 'after the hostile ones$' "the hostile rows"
for i in 5 6 7; do
  text=$(send bytes "$i")
  grep -qF -- "${text#<13>Jan  1 00:00:00 }" <<<"$copied" || fail "copied rows lack hostile datagram $i"
done

# File > Settings...; the flood comes while the modal dialog is open.
xdotool mousemove --window "$wid" 20 10 click 1
sleep 0.5
xdotool key Down Return
dialog=$(window_titled Settings) || fail "the settings dialog did not appear"
flood_started=$EPOCHREALTIME
read -r program_cpu server_cpu <<<"$(cpu_now)"
sent=$(send flood "$flood" "$rate") || fail "sending the flood"
read -r flood_sent flood_seconds flood_waited flood_top flood_limit <<<"$sent"
check_log "the flood with the settings dialog open"
flood_logged=$(awk -v a="$flood_started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
read -r program_cpu server_cpu <<<"$(cpu_now | awk -v p="$program_cpu" -v s="$server_cpu" \
  '{ printf "%.1f %.1f", $1 - p, $2 - s }')"
logged=$((flood_sent + hostile_sent))
xdotool getwindowname "$dialog" >/dev/null 2>&1 || fail "the settings dialog closed by itself"
alive "after the flood"
xdotool key Escape
wait_until 50 no_window_titled Settings ||
  fail "Escape did not close the settings dialog"
alive "after the settings dialog"
listening "$port" || fail "the collector let port $port go after Cancel"

# The list: the newest $rows datagrams, oldest first, nothing else.
copy_rows "seq $(printf %06d $((flood - 1)))\$" "the list lacks the last datagram"
expected_rows=$(for ((i = flood - rows; i < flood; i++)); do
  printf 'UserLevel.Notice Mar 3 03:03:03 127.0.0.1 flooder seq %06d\n' "$i"
done)
[[ $copied == "$expected_rows" ]] || {
  diff <(echo "$expected_rows") <(echo "$copied") | head -20 >&2 || true
  fail "the list is not the newest $rows datagrams ($(wc -l <<<"$copied") rows copied)"
}
copied_rows=$(wc -l <<<"$copied")

# File > Exit (the menu's last item) ends the program.
xdotool mousemove --window "$wid" 20 10 click 1
sleep 0.5
xdotool key Up Return
wait_until 100 eval '! kill -0 "$app_pid" 2>/dev/null' || fail "File > Exit did not end the program"
wait "$app_pid" || fail "the program ended with an error"
wait_until 50 eval '! listening "$port"' || fail "the port stayed bound after Exit"
echo "windows-hostile: $hostile_sent hostile + $flood_sent flood datagrams sent, $logged logged" \
  "byte for byte, $copied_rows rows listed; flood: sent in $flood_seconds s (sender held back" \
  "$flood_waited s, socket queue at most $flood_top of $((flood_limit * 2)) bytes), logged in" \
  "$flood_logged s, CPU $program_cpu s program + $server_cpu s wineserver; $SECONDS s in all"

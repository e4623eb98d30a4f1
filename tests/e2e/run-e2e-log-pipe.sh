#!/usr/bin/env bash
# End to end: the real program logging into a named pipe whose reader stalls and then goes
# away. The program must keep running (a write to a pipe without a reader is a log error,
# not the end of the process), and a new reader gets the next datagrams as whole lines.
# Usage: run-e2e-log-pipe.sh <path-to-Quillmere>
set -euo pipefail
program=$1
source "$(dirname "$0")/../../scripts/session/program-session.sh"

pipe="$work/feed"
mkfifo "$pipe"
write_store_on_free_port "$pipe"
start_program "$program"
press_start "$port"

# A reader that never reads (opened for reading and writing, so the open does not wait).
sleep 600 <>"$pipe" &
reader_pid=$!
line=$(printf 'x%.0s' $(seq 1000))
for n in $(seq 100); do printf '<13>%03d %s' "$n" "$line" >"/dev/udp/127.0.0.1/$port"; done
sleep 1
kill "$reader_pid"
wait "$reader_pid" 2>/dev/null || true
reader_pid=
for n in $(seq 5); do printf '<13>no reader %d' "$n" >"/dev/udp/127.0.0.1/$port"; sleep 0.05; done
sleep 1
kill -0 "$app_pid" 2>/dev/null || { wait "$app_pid" || echo "exit status $?" >&2; app_pid=; fail "the program died"; }

# Each failed line showed the error box: close them all.
for _ in $(seq 200); do
  box=$(visible_windows Quillmere | head -1) || true
  [[ -z $box ]] && break
  xdotool key --window "$box" Return 2>/dev/null || true
  sleep 0.05
done

cat <>"$pipe" >"$work/got" &
reader_pid=$!
sleep 0.3
for n in 1 2 3; do printf '<13>after %d' "$n" >"/dev/udp/127.0.0.1/$port"; sleep 0.05; done
# Datagrams that waited in the socket while the boxes were open may come first; every line
# must be whole, and the last three are ours.
expected=$(printf '<13>after %d\r\n' 1 2 3)
for _ in $(seq 100); do [[ $(tail -n 3 "$work/got") == "$expected" ]] && break; sleep 0.05; done
[[ $(tail -n 3 "$work/got") == "$expected" ]] || { od -c "$work/got" | tail; fail "the new reader did not get the last datagrams"; }
whole='^<13>([0-9]{3} x{1000}|no reader [0-9]|after [0-9])'$'\r''$'
if grep -vqE "$whole" "$work/got"; then
  grep -vnE "$whole" "$work/got" | cut -c1-80 | od -c | head >&2
  fail "the new reader got a piece of a line"
fi
kill -0 "$app_pid" 2>/dev/null || fail "the program died"
echo "e2e-log-pipe: a stalled reader, a reader that left, then whole lines for the next one"

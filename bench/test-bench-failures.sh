#!/usr/bin/env bash
# The benchmark's own failures: a collector that is alive but logs nothing fails its run (no
# row of zeros), and a benchmark that fails early with the user's own WINEPREFIX exported
# leaves that prefix's Wine server running (it stops only a prefix it made).
# Usage: test-bench-failures.sh <folder of the benchmark programs>
set -euo pipefail
bin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
user_prefix=
cleanup() {
  local pids
  pids=$(jobs -p)
  [[ -n $pids ]] && kill $pids 2>/dev/null
  # The stand-in for the user's prefix is ours: its server is stopped here.
  [[ -n $user_prefix ]] && WINEPREFIX=$user_prefix wineserver -k >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$here/../scripts/session/x-display.sh"
source "$here/../scripts/session/udp-port.sh"

# A live process on the port that never writes its file.
port=$(free_udp_port) || fail "no free port"
python3 -c 'import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", int(sys.argv[1])))
time.sleep(600)' "$port" &
silent_pid=$!
wait_until 50 listening "$port" || fail "the silent collector did not bind port $port"
: >"$work/never-written.log"
status=0
"$bin/quillmere-external-bench" --port "$port" --file "$work/never-written.log" --pid "$silent_pid" \
  --mode burst --count 1000 >"$work/silent.out" 2>&1 || status=$?
((status == 1)) || { cat "$work/silent.out"; fail "a collector that logs nothing passed (status $status)"; }
grep -q "logged none of the 1000 datagrams" "$work/silent.out" ||
  { cat "$work/silent.out"; fail "the failure does not say that nothing was logged"; }
kill "$silent_pid"

# The user's own prefix, with its server running, exported while the benchmark fails before
# it makes a prefix of its own (its first collector does not start).
if command -v wineserver >/dev/null; then
  user_prefix=$work/user-prefix
  mkdir -p "$user_prefix" "$work/fake/bench" "$work/fake/program" "$work/win/program" "$work/win/bench"
  WINEPREFIX=$user_prefix wineserver -p >/dev/null 2>&1 </dev/null
  server=
  for _ in $(seq 50); do
    for p in $(pgrep -x 'wineserver(64)?'); do
      grep -qzxF "WINEPREFIX=$user_prefix" "/proc/$p/environ" 2>/dev/null && server=$p
    done
    [[ -n $server ]] && break
    sleep 0.1
  done
  [[ -n $server ]] || fail "no Wine server for the stand-in user prefix"
  for p in bench/quillmere-external-bench bench/quillmere-recv-loop bench/quillmere-frame-bench \
    program/Quillmere; do
    printf '#!/bin/sh\nexit 1\n' >"$work/fake/$p"
    chmod +x "$work/fake/$p"
  done
  : >"$work/win/program/Quillmere.exe"
  : >"$work/win/bench/quillmere-recv-loop.exe"
  status=0
  WINEPREFIX=$user_prefix BENCH_BIN=$work/fake/bench "$here/run-program-bench.sh" \
    --windows "$work/win" --logs "$work/logs" >"$work/bench.out" 2>&1 || status=$?
  ((status != 0)) || { cat "$work/bench.out"; fail "the benchmark did not fail"; }
  grep -q "quillmere-recv-loop did not bind" "$work/bench.out" ||
    { cat "$work/bench.out"; fail "the benchmark failed elsewhere than at its first collector"; }
  # Ended, it lingers as a zombie of this script until the script ends: ask for its state.
  state=$(ps -o stat= -p "$server" || true)
  [[ -n $state && $state != Z* ]] || fail "the benchmark stopped the Wine server of the user's prefix"
fi
echo "bench failures: a silent collector fails its run; the user's Wine prefix is left alone"

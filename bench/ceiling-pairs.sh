#!/usr/bin/env bash
# Settles which of several builds of the program keeps the higher zero-loss rate, with
# rsyslogd in every round as the yardstick: the builds and rsyslogd are measured in turn,
# forwards in odd rounds and backwards in even ones (A B C R, R C B A, ...), so drift hits
# them alike. Each turn starts the build as a user does (its own store file, the window shown
# under Xvfb, Start pressed) with an empty list, searches once for its highest zero-loss rate
# (a paced sender, doubling from --from, then bisection; each probe --seconds long) and ends
# it. Before the rounds, each collector's socket queue is filled while the collector is
# stopped, to show how many datagrams it can hold back: a probe hides a deficit of up to that
# many over its length. With --cpu, each turn also measures the CPU per datagram at those
# steady rates, after the search; with --burst, the share it keeps of one full-speed burst.
# Prints each round, the medians, each build's share of rsyslogd's rate, and a sign test for
# every pair.
#
# A PROGRAM ending in .exe runs under Wine, in a prefix of the run's own (its CPU then counts
# the prefix's Wine server's too); one named quillmere-recv-loop (.exe or not) is the plain
# receive loop, started on a port and a log file instead of as a user starts the program;
# with a label ending in +kept it writes to a file it keeps open (its --kept-open), the price
# of dropping the rule that the log is opened and closed for each datagram.
#
# Usage: ceiling-pairs.sh [--rounds N] [--seconds S] [--from R] [--cpu R[:S],...] [--burst N]
#                         [--no-search] [--no-rsyslogd] [--logs DIR] LABEL=PROGRAM...
#   --rounds N     rounds (default 6)
#   --seconds S    length of one probe (default 10)
#   --from R       rate the doubling starts from (default 12500)
#   --cpu R[:S],...  also the CPU and each thread's wake-ups per datagram at these rates, each
#                  over S seconds (default 10; at least 1,500 datagrams). A process's CPU is
#                  counted in 10 ms ticks: at 100/s ask for a minute or more.
#   --no-search    leave out the search for the highest rate without loss
#   --burst N      also one full-speed burst of N datagrams per turn
#   --no-rsyslogd  leave rsyslogd out (under Wine, where the yardstick is the plain loop)
#   --max-load L   before each round, wait (up to 10 minutes) until the machine's load
#                  average over a minute is below L; each round's load is printed
#   --logs DIR     keep every output there
# BENCH_BIN: the benchmark programs (default build-bench/bench). Needs rsyslogd.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=$(realpath "${BENCH_BIN:-$here/../build-bench/bench}")
rounds=6 seconds=10 from=12500 logs='' cpu='' burst='' with_rsyslogd=1 max_load='' search=1
builds=()
while (($#)); do
  case $1 in
    --rounds) rounds=$2; shift ;;
    --seconds) seconds=$2; shift ;;
    --from) from=$2; shift ;;
    --cpu) cpu=$2; shift ;;
    --burst) burst=$2; shift ;;
    --no-rsyslogd) with_rsyslogd=0 ;;
    --no-search) search=0 ;;
    --max-load) max_load=$2; shift ;;
    --logs) logs=$2; shift ;;
    *=*) builds+=("$1") ;;
    *) echo "usage: $0 [--rounds N] [--seconds S] [--from R] [--logs DIR] LABEL=PROGRAM..." >&2
       exit 2 ;;
  esac
  shift
done
((${#builds[@]})) || { echo "name at least one build: LABEL=PROGRAM" >&2; exit 2; }
[[ -n ${QUILLMERE_WINDOW_TITLE:-} ]] || QUILLMERE_WINDOW_TITLE=$(<"$bin/../window-title.txt")
export QUILLMERE_WINDOW_TITLE
rsyslogd_bin=$(command -v rsyslogd || echo /usr/sbin/rsyslogd)
((!with_rsyslogd)) || [[ -x $rsyslogd_bin ]] || { echo "rsyslogd is not installed" >&2; exit 1; }

source "$here/../scripts/session/program-session.sh"
source "$here/../scripts/session/wine-prefix.sh"
source "$here/rsyslogd.sh"
[[ -n $logs ]] || logs=$work/logs
mkdir -p "$logs"
note() { echo "[$(date +%T)] $*" >&2; }

declare -A program
labels=()
for b in "${builds[@]}"; do
  labels+=("${b%%=*}")
  program[${b%%=*}]=$(realpath "${b#*=}")
  [[ -x ${program[${b%%=*}]} ]] || fail "no program at ${b#*=}"
done
columns=("${labels[@]}")
if ((with_rsyslogd)); then
  columns+=(rsyslogd)
  rport=$(free_udp_port) || fail "no free port"
  start_rsyslogd "$rsyslogd_bin" "$work/rsyslog" "$rport" "$logs/rsyslogd.log" || fail "rsyslogd did not start"
fi
wserver=''
for b in "${builds[@]}"; do
  [[ $b == *.exe ]] || continue
  start_wine_prefix "$work/prefix" "$logs/wine.log" || fail "Wine could not make its prefix; see $logs/wine.log"
  trap 'stop_wine_prefix; cleanup' EXIT
  wserver=$(wine_server_pid) || fail "no Wine server for $WINEPREFIX"
  break
done
# Wine's name for a path of ours.
windows_path() { echo "Z:${1//\//\\}"; }

# start LABEL ROUND: the collector ready for a run; sets pid, pids (its and those that work
# on its account), cport, file, line_end.
start() {
  if [[ $1 == rsyslogd ]]; then
    pid=$rsyslog_pid pids=$rsyslog_pid cport=$rport file=$work/rsyslog/out.log line_end=1
    return
  fi
  local prog=${program[$1]} run=()
  [[ $prog == *.exe ]] && run=(wine)
  file=$work/$1-$2.log line_end=2
  if [[ $(basename "$prog") == quillmere-recv-loop* ]]; then
    port=$(free_udp_port) || fail "no free port"
    local target=$file
    [[ $prog == *.exe ]] && target=$(windows_path "$file")
    local kept=()
    [[ $1 == *+kept ]] && kept=(--kept-open)
    "${run[@]}" "$prog" "${kept[@]}" "$port" "$target" >"$logs/$1-$2.out" 2>&1 </dev/null &
    pid=$!
    wait_until 100 listening "$port" || fail "$1 did not bind port $port"
  elif [[ $prog == *.exe ]]; then
    port=$(free_udp_port) || fail "no free port"
    local key='HKCU\Software\Morvant\Quillmere' setting
    for setting in "Port /t REG_DWORD /d $port" "SaveLog /t REG_DWORD /d 1" \
      "Log /t REG_SZ /d $(windows_path "$file")"; do
      # shellcheck disable=SC2086
      wine reg add "$key" /v $setting /f >>"$logs/wine.log" 2>&1 </dev/null
    done
    wine "$prog" >"$logs/$1-$2.out" 2>&1 </dev/null &
    pid=$!
    wid=$(window_titled "$QUILLMERE_WINDOW_TITLE" 600) || fail "$1's window did not appear"
    sleep 1
    xdotool mousemove --window "$wid" 20 36 click 1
    wait_until 100 listening "$port" || fail "Start did not bind port $port under Wine"
  else
    write_store_on_free_port "$file"
    start_program "$prog"
    press_start "$port"
    pid=$app_pid
  fi
  pids=$pid${wserver:+,$wserver}
  [[ $prog == *.exe ]] || pids=$pid
  cport=$port
}
stop() {
  [[ $1 == rsyslogd ]] && return
  kill "$pid" && wait "$pid" 2>/dev/null || true
  # A Wine program's window and port go with its process, but not at once; the next turn
  # must not find them.
  wait_until 100 eval '! listening "$cport"' || true
  wait_until 100 no_window_titled "$QUILLMERE_WINDOW_TITLE" || true
}
lines() { [[ -f $1 ]] && wc -l <"$1" || echo 0; }
drops() { awk -v p="$(printf ':%04X' "$1")" '$2 ~ p"$" { print $NF }' /proc/net/udp; }

# What each socket holds back: the collector stopped, 200,000 datagrams sent at full speed.
for col in "${columns[@]}"; do
  start "$col" 0
  before=$(lines "$file") d0=$(drops "$cport")
  kill -STOP "$pid"
  "$bin/quillmere-loadgen" --port "$cport" --rate 0 --count 200000 --run-id 1 >/dev/null
  queued=$((16#$(awk -v p="$(printf ':%04X' "$cport")" '$2 ~ p"$" { split($5, q, ":"); print q[2] }' /proc/net/udp)))
  d1=$(drops "$cport")
  kill -CONT "$pid"
  held=$((200000 - (d1 - d0)))
  note "$col: its socket's queue held $held datagrams of 100 bytes ($((queued / 1024)) KB charged)"
  echo "$col $held $queued" >>"$logs/queues.txt"
  # Let it log what it held before the file is measured again.
  last=-1
  while n=$(lines "$file"); [[ $n != "$last" ]]; do last=$n; sleep 1; done
  stop "$col"
done

load() { cut -d' ' -f1 /proc/loadavg; }
for ((r = 1; r <= rounds; r++)); do
  if [[ -n $max_load ]]; then
    for _ in $(seq 60); do awk -v l="$(load)" -v m="$max_load" 'BEGIN { exit !(l < m) }' && break; sleep 10; done
  fi
  echo "$r $(load)" >>"$logs/loads.txt"
  note "round $r: load average $(load)"
  order=("${columns[@]}")
  if ((r % 2 == 0)); then
    order=()
    for ((i = ${#columns[@]} - 1; i >= 0; i--)); do order+=("${columns[i]}"); done
  fi
  for col in "${order[@]}"; do
    note "round $r: $col"
    start "$col" "$r"
    if ((search)); then
      out=$logs/$col-$r.log
      "$bin/quillmere-external-bench" --name "$col" --port "$cport" --file "$file" --pid "$pids" \
        --line-end "$line_end" --mode search --repeats 1 --seconds "$seconds" --rate "$from" \
        >"$out" 2>&1 || { cat "$out" >&2; fail "$col failed in round $r"; }
      z=$(grep -E '^RESULT zero_loss_rate=' "$out" | cut -d= -f2)
      echo "$r $col $z" >>"$logs/rates.txt"
      note "  $z/s"
    fi
    for asked in ${cpu//,/ }; do
      rate=${asked%%:*} secs=10
      [[ $asked == *:* ]] && secs=${asked#*:}
      n=$((rate * secs > 1500 ? rate * secs : 1500))
      "$bin/quillmere-external-bench" --name "$col" --port "$cport" --file "$file" --pid "$pids" \
        --line-end "$line_end" --mode cpu --rate "$rate" --count "$n" \
        >"$logs/$col-$r-cpu$rate.log" 2>&1 || { cat "$logs/$col-$r-cpu$rate.log" >&2; fail "$col failed in round $r"; }
      # No figure when the run lost datagrams.
      c=$(grep -E '^RESULT cpu_per_100k=' "$logs/$col-$r-cpu$rate.log" | cut -d= -f2 || true)
      w=$(grep -E '^RESULT wakeups_per_datagram=' "$logs/$col-$r-cpu$rate.log" | cut -d= -f2 || true)
      echo "$r $col $rate ${c:-nan} ${w:-nan}" >>"$logs/cpu.txt"
      note "  CPU at $rate/s: ${c:-no figure} s per 100,000, ${w:-no figure} wake-ups per datagram"
    done
    if [[ -n $burst ]]; then
      "$bin/quillmere-external-bench" --name "$col" --port "$cport" --file "$file" --pid "$pids" \
        --line-end "$line_end" --mode burst --count "$burst" \
        >"$logs/$col-$r-burst.log" 2>&1 || { cat "$logs/$col-$r-burst.log" >&2; fail "$col failed in round $r"; }
      k=$(grep -E '^RESULT burst_[0-9]+k_kept_percent=' "$logs/$col-$r-burst.log" | cut -d= -f2 || true)
      echo "$r $col ${k:-nan}" >>"$logs/bursts.txt"
      note "  burst of $burst: ${k:-no figure} % kept"
    fi
    stop "$col"
  done
done

python3 - "$logs/rates.txt" "$logs/queues.txt" "$seconds" "$logs/cpu.txt" "$logs/bursts.txt" "${columns[@]}" <<'PY'
import math, os, statistics, sys
rates_file, queues_file, seconds, cpu_file, bursts_file = sys.argv[1:6]
seconds = float(seconds)
cols = sys.argv[6:]
base = cols[-1]  # the yardstick: rsyslogd, or the last build named
def sign_test(wins, losses):
    n = wins + losses
    k = min(wins, losses)
    return min(1.0, 2 * sum(math.comb(n, j) for j in range(k + 1)) / 2 ** n) if n else 1.0

rates = {}
if os.path.exists(rates_file):
    for line in open(rates_file):
        r, c, z = line.split()
        rates.setdefault(int(r), {})[c] = float(z)
rounds = sorted(rates)
if rounds:
    print("| round | " + " | ".join(cols) + " | " + " | ".join(f"{c} ÷ {base}" for c in cols[:-1]) + " |")
    print("|---" * (2 * len(cols)) + "|")
    loads = {}
    loads_file = os.path.join(os.path.dirname(rates_file), "loads.txt")
    if os.path.exists(loads_file):
        for line in open(loads_file):
            r, l = line.split()
            loads[int(r)] = l
    for r in rounds:
        v = rates[r]
        print(f"| {r}" + (f" (load {loads[r]})" if r in loads else "") + " | "
              + " | ".join(f"{v[c]:,.0f}" for c in cols) + " | "
              + " | ".join(f"{v[c] / v[base]:.2f}" for c in cols[:-1]) + " |")
    med = {c: statistics.median(rates[r][c] for r in rounds) for c in cols}
    print("| median | " + " | ".join(f"{med[c]:,.0f}" for c in cols) + " | "
          + " | ".join(f"{statistics.median(rates[r][c] / rates[r][base] for r in rounds):.2f}"
                       for c in cols[:-1]) + " |")
    print("| worst | " + " | ".join(f"{min(rates[r][c] for r in rounds):,.0f}" for c in cols) + " | "
          + " | ".join(f"{min(rates[r][c] / rates[r][base] for r in rounds):.2f}" for c in cols[:-1]) + " |")
    print()
for line in open(queues_file):
    c, held, charged = line.split()
    print(f"{c}: its socket's queue holds {int(held):,} datagrams of 100 bytes "
          f"({int(charged) // 1024:,} KB charged); a {seconds:g} s probe hides a deficit of up to "
          f"{int(held) / seconds:,.0f}/s")
cpu, cpu_by_round, wakes = {}, {}, {}
if os.path.exists(cpu_file):
    for line in open(cpu_file):
        r, c, rate, v, *w = line.split()
        if v != "nan":
            cpu.setdefault((c, int(rate)), []).append(float(v))
            cpu_by_round.setdefault((c, int(rate)), {})[int(r)] = float(v)
        if w and w[0] != "nan":
            wakes.setdefault((c, int(rate)), []).append(float(w[0]))
    print()
    print("CPU s per 100,000 datagrams, median of the rounds (range; runs that lost none):")
    for rate in sorted({k[1] for k in cpu}):
        cells = []
        for c in cols:
            v = sorted(cpu.get((c, rate), []))
            cells.append(f"{c} {statistics.median(v):.3g} ({v[0]:.3g}–{v[-1]:.3g}, {len(v)})" if v else f"{c} n/a")
        print(f"  at {rate:,}/s: " + ", ".join(cells))
    if wakes:
        print()
        print("Wake-ups per datagram, all threads, median of the rounds:")
        for rate in sorted({k[1] for k in wakes}):
            print(f"  at {rate:,}/s: " + ", ".join(
                f"{c} {statistics.median(wakes[(c, rate)]):.2f}" for c in cols if (c, rate) in wakes))
    print()
    print(f"CPU per datagram against {base}'s in the same round (median, worst), and each pair "
          "(lower CPU wins; sign test, two-sided):")
    for rate in sorted({k[1] for k in cpu}):
        basev = cpu_by_round.get((base, rate), {})
        for c in cols[:-1]:
            mine = cpu_by_round.get((c, rate), {})
            ratios = sorted(mine[r] / basev[r] for r in mine if r in basev and basev[r] > 0)
            if ratios:
                print(f"  at {rate:,}/s: {c} ÷ {base} {statistics.median(ratios):.2f} (worst {ratios[-1]:.2f})")
        for i, a in enumerate(cols):
            for b in cols[i + 1:]:
                A, B = cpu_by_round.get((a, rate), {}), cpu_by_round.get((b, rate), {})
                common = [r for r in A if r in B]
                lower = sum(A[r] < B[r] for r in common)
                higher = sum(A[r] > B[r] for r in common)
                print(f"  at {rate:,}/s: {a} lower than {b} in {lower} of {len(common)} rounds, "
                      f"higher in {higher}: p = {sign_test(lower, higher):.3f}")
if os.path.exists(bursts_file):
    kept = {}
    for line in open(bursts_file):
        r, c, v = line.split()
        if v != "nan":
            kept.setdefault(c, []).append(float(v))
    print()
    print("Share of a full-speed burst kept, median of the rounds (range):")
    for c in cols:
        v = sorted(kept.get(c, []))
        print(f"  {c}: " + (f"{statistics.median(v):.1f} % ({v[0]:.1f}–{v[-1]:.1f})" if v else "n/a"))
if rounds:
    print()
    print("Sign test, each pair (two-sided, ties left out):")
    for i, a in enumerate(cols):
        for b in cols[i + 1:]:
            wins = sum(rates[r][a] > rates[r][b] for r in rounds)
            losses = sum(rates[r][a] < rates[r][b] for r in rounds)
            print(f"  {a} above {b} in {wins} of {len(rounds)} rounds, below in {losses}: "
                  f"p = {sign_test(wins, losses):.3f}")
PY
echo "Outputs: $logs"

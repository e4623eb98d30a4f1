#!/usr/bin/env bash
# The benchmark: the programs as users run them, measured from outside, beside the plain
# receive loops that bound them. Each collector runs as its own process: the real Quillmere
# started as a user starts it (window shown under Xvfb, logging on, Start pressed), rsyslogd
# doing the same job, the plain loop writing each datagram to a file kept open and the one
# appending it through the program's log file code (opened and closed per datagram: the
# ceiling of any collector that keeps that rule); given a Windows build, Quillmere.exe and that
# loop under Wine. quillmere-external-bench feeds each from its own process and reads its
# output file and /proc/PID: the CPU is the whole process's, every thread, and under Wine
# also Wine's server's, which does for the program what Windows does in its kernel.
# Prints one Markdown table and the cost of one frame of the list (quillmere-frame-bench: the
# one figure no outside measurement shows). Exits 1 when a run failed, naming it; its output
# is then kept.
#
# Usage: run-program-bench.sh [--repeats N] [--windows BUILD-DIR] [--quick] [--logs DIR]
#                             [--install-rsyslog]
#   --repeats N        CPU runs per rate and column (default 3)
#   --windows DIR      a Windows build (scripts/build-windows.sh) with program/Quillmere.exe
#                      and bench/quillmere-recv-loop.exe: adds the two Wine columns
#   --quick            fewer datagrams per CPU run, one zero-loss search with 1 s probes
#   --logs DIR         keep every program's output there
#   --install-rsyslog  apt-get install rsyslog when rsyslogd is missing
# BENCH_BIN: the folder with the benchmark programs (default build-bench/bench), whose
# ../program/Quillmere is the program measured.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=$(realpath "${BENCH_BIN:-$here/../build-bench/bench}")
repeats=3 windows= quick=() logs= install_rsyslog=0
while (($#)); do
  case $1 in
    --repeats) repeats=$2; shift ;;
    --windows) windows=$(realpath "$2"); shift ;;
    --quick) quick=(--quick) ;;
    --logs) logs=$2; shift ;;
    --install-rsyslog) install_rsyslog=1 ;;
    *) echo "usage: $0 [--repeats N] [--windows BUILD-DIR] [--quick] [--logs DIR] [--install-rsyslog]" >&2
       exit 2 ;;
  esac
  shift
done
program=$bin/../program/Quillmere
# The window title the build gave the program (CTest sets it; make bench does not).
[[ -n ${QUILLMERE_WINDOW_TITLE:-} ]] || QUILLMERE_WINDOW_TITLE=$(<"$bin/../window-title.txt")
export QUILLMERE_WINDOW_TITLE
for p in quillmere-external-bench quillmere-recv-loop quillmere-frame-bench ../program/Quillmere; do
  [[ -x $bin/$p ]] || { echo "missing $bin/$p (make bench builds it)" >&2; exit 1; }
done
if [[ -n $windows ]]; then
  for p in program/Quillmere.exe bench/quillmere-recv-loop.exe; do
    [[ -f $windows/$p ]] || { echo "missing $windows/$p" >&2; exit 1; }
  done
fi

source "$here/../scripts/session/program-session.sh"
source "$here/../scripts/session/wine-prefix.sh"
source "$here/rsyslogd.sh"
# The outputs go with the rest unless a run failed or they were asked for.
keep_logs=1
[[ -n $logs ]] || { logs=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-bench.XXXXXX"); keep_logs=0; }
mkdir -p "$logs"
finish() {
  [[ -n $windows ]] && stop_wine_prefix
  ((keep_logs)) || rm -rf "$logs"
  cleanup
}
trap finish EXIT
note() { echo "$*" >&2; }
started=$SECONDS

columns=()
declare -A title cmd
column() {  # column KEY TITLE EXTERNAL-BENCH-ARGUMENTS
  columns+=("$1")
  title[$1]=$2 cmd[$1]=$3
}

# The plain loops, each a process of its own.
for loop in kept each; do
  lport=$(free_udp_port) || fail "no free port"
  if [[ $loop == kept ]]; then
    how=(--kept-open) name="plain loop, one write per datagram"
  else
    how=() name="plain loop, log opened per datagram"
  fi
  "$bin/quillmere-recv-loop" "${how[@]}" "$lport" "$work/loop-$loop.log" >"$logs/loop-$loop.log" 2>&1 &
  loop_pid=$!
  wait_until 50 listening "$lport" || fail "quillmere-recv-loop did not bind port $lport"
  column "loop$loop" "$name" "--name loop-$loop --port $lport --file $work/loop-$loop.log --pid $loop_pid --line-end 2"
done

# rsyslogd beside it, doing the same job.
rsyslogd_bin=$(command -v rsyslogd || true)
[[ -z $rsyslogd_bin && -x /usr/sbin/rsyslogd ]] && rsyslogd_bin=/usr/sbin/rsyslogd
if [[ -z $rsyslogd_bin ]] && ((install_rsyslog)); then
  note "installing rsyslog"
  sudo=""; [[ $(id -u) -ne 0 ]] && sudo=sudo
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    rsyslog >"$logs/apt.log" 2>&1 && rsyslogd_bin=/usr/sbin/rsyslogd ||
    note "apt-get could not install rsyslog (another system log daemon installed?): $(tail -1 "$logs/apt.log")"
fi
if [[ -n $rsyslogd_bin ]]; then
  rport=$(free_udp_port) || fail "no free port"
  start_rsyslogd "$rsyslogd_bin" "$work/rsyslog" "$rport" "$logs/rsyslogd.log" ||
    fail "rsyslogd did not start; see $logs/rsyslogd.log"
  column rsyslog "rsyslogd (imudp, omfile)" \
    "--name rsyslogd --port $rport --file $work/rsyslog/out.log --pid $rsyslog_pid --line-end 1"
else
  note "rsyslogd is not installed (--install-rsyslog adds it); its column is left out"
fi

# Quillmere as a user runs it: its own store file, the window shown, Start pressed.
write_store_on_free_port "$work/quillmere.log"
start_program "$program"
press_start "$port"
column program "Quillmere (Linux, under Xvfb)" \
  "--name Quillmere --port $port --file $work/quillmere.log --pid $app_pid --line-end 2"

# Under Wine, in a prefix of our own on the same X server.
if [[ -n $windows ]]; then
  start_wine_prefix "$work/prefix" "$logs/wine.log" || fail "Wine could not make its prefix; see $logs/wine.log"
  wserver=$(wine_server_pid) || fail "no Wine server for $WINEPREFIX"
  key='HKCU\Software\Morvant\Quillmere'
  wport=$(free_udp_port) || fail "no free port"
  for setting in "Port /t REG_DWORD /d $wport" "SaveLog /t REG_DWORD /d 1" \
    "Log /t REG_SZ /d Z:${work//\//\\}\\wine-quillmere.log"; do
    # shellcheck disable=SC2086
    wine reg add "$key" /v $setting /f >>"$logs/wine.log" 2>&1 </dev/null
  done
  wine "$windows/program/Quillmere.exe" >"$logs/wine-program.log" 2>&1 </dev/null &
  wine_program_pid=$!
  wwid=
  for _ in $(seq 600); do  # beside the Linux program's window of the same title
    wwid=$(visible_windows "$QUILLMERE_WINDOW_TITLE" | grep -vx "$wid" | head -1) && break
    sleep 0.1
  done
  [[ -n $wwid ]] || fail "Quillmere.exe's window did not appear"
  sleep 1
  xdotool mousemove --window "$wwid" 20 36 click 1
  wait_until 100 listening "$wport" || fail "Start did not bind port $wport under Wine"
  column wineprogram "Quillmere.exe under Wine" \
    "--name Quillmere.exe --port $wport --file $work/wine-quillmere.log --pid $wine_program_pid,$wserver --line-end 2"

  lport=$(free_udp_port) || fail "no free port"
  wine "$windows/bench/quillmere-recv-loop.exe" "$lport" "Z:${work//\//\\}\\wine-loop.log" \
    >"$logs/wine-loop.log" 2>&1 </dev/null &
  wine_loop_pid=$!
  wait_until 100 listening "$lport" || fail "quillmere-recv-loop.exe did not bind port $lport"
  column wineloop "Winsock loop, log opened per datagram, under Wine" \
    "--name recv-loop.exe --port $lport --file $work/wine-loop.log --pid $wine_loop_pid,$wserver --line-end 2"
fi

# ---- the measurements: interleaved across the columns, so drift hits them alike ----------
failed=()
run() {  # run COLUMN LABEL ARGS...: the output goes to COLUMN-LABEL.log
  local col=$1 label=$2
  shift 2
  note "[$((SECONDS - started)) s] ${title[$col]}: $label"
  # shellcheck disable=SC2086
  "$bin/quillmere-external-bench" ${cmd[$col]} "${quick[@]}" "$@" >"$logs/$col-$label.log" 2>&1 || {
    failed+=("${title[$col]}, $label: $(grep -m1 . <(grep FAILED "$logs/$col-$label.log"; tail -1 "$logs/$col-$label.log"))")
    note "  FAILED: see $logs/$col-$label.log"
  }
}
rates=(100 1000 5000)
declare -A count=([100]=3000 [1000]=20000 [5000]=100000)
((${#quick[@]})) && count=([100]=1000 [1000]=5000 [5000]=25000)
for ((i = 1; i <= repeats; i++)); do
  for r in "${rates[@]}"; do
    for col in "${columns[@]}"; do run "$col" "cpu$r-$i" --mode cpu --rate "$r" --count "${count[$r]}"; done
  done
done
for mode in search burst idle; do
  for col in "${columns[@]}"; do run "$col" "$mode" --mode "$mode"; done
done
note "[$((SECONDS - started)) s] one frame of the list"
QT_QPA_PLATFORM=xcb timeout 600 "$bin/quillmere-frame-bench" >"$logs/frames.log" 2>&1 ||
  failed+=("quillmere-frame-bench: $(tail -1 "$logs/frames.log")")
note "[$((SECONDS - started)) s] done"

# ---- the table ---------------------------------------------------------------------------
value() {  # value LOG-NAME NAME: the RESULT line's value, or empty
  [[ -f $logs/$1.log ]] && grep -E "^RESULT $2=" "$logs/$1.log" | tail -1 | cut -d= -f2 || true
}
runs() {  # runs COLUMN RATE: the CPU figures of the repeats that count, smallest first
  for ((i = 1; i <= repeats; i++)); do value "$1-cpu$2-$i" cpu_per_100k; done | sort -g |
    awk '{ printf "%.3g\n", $1 }'
}
median() { awk '{ v[NR] = $1 } END { if (NR) printf "%.3g\n", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a != "" && b > 0) printf "%.2f×", a / b; else printf "n/a" }'; }
grouped() { [[ -n $1 ]] && LC_ALL=C awk -v n="$1" 'BEGIN { s = sprintf("%.0f", n); o = "";
  while (length(s) > 3) { o = "," substr(s, length(s) - 2) o; s = substr(s, 1, length(s) - 3) } print s o }' || echo n/a; }
row() {  # row HEADING COMMAND: one cell per column, COMMAND COLUMN printing it
  local line="| $1 |" col
  for col in "${columns[@]}"; do line+=" $($2 "$col") |"; done
  echo "$line"
}
declare -A med counted
for col in "${columns[@]}"; do
  counted[$col]=0
  for r in "${rates[@]}"; do
    figures=$(runs "$col" "$r")
    med[$col-$r]=$(median <<<"$figures")
    [[ -n $figures ]] && counted[$col]=$((counted[$col] + $(wc -l <<<"$figures")))
  done
done
cpu_cell() {
  local figures n
  figures=$(runs "$1" "$rate")
  [[ -n $figures ]] || { echo "n/a, 0 of $repeats runs"; return; }
  n=$(wc -l <<<"$figures")
  echo "${med[$1-$rate]} ($(head -1 <<<"$figures")–$(tail -1 <<<"$figures"))$( ((n < repeats)) && echo ", $n of $repeats runs")"
}
rate_cell() {
  local z
  z=$(value "$1-search" zero_loss_rate)
  [[ -n $z ]] || { echo "n/a"; return; }
  z="$(grouped "$z")/s"
  [[ $(value "$1-search" zero_loss_capped) == 1 ]] && z="≥ $z (sender's limit)"
  echo "$z"
}
kept_cell() { local k; k=$(value "$1-burst" "burst_${burst}_kept_percent"); echo "${k:-n/a}${k:+ %}"; }
lost_cell() {
  local d
  d=$(value "$1-burst" burst_100k_socket_drops)
  echo "$(grouped "$(value "$1-burst" burst_100k_lost)")${d:+ ($(grouped "$d"))}"
}
idle_cell() { local w; w=$(value "$1-idle" idle_wakeups_per_s); echo "${w:-n/a}"; }

header="| 100-byte datagrams, loopback |" rule="|---|"
for col in "${columns[@]}"; do header+=" ${title[$col]} |"; rule+="---|"; done
echo
echo "$header"
echo "$rule"
for rate in "${rates[@]}"; do row "CPU s per 100,000 at a steady $(grouped "$rate")/s, median (range)" cpu_cell; done
row "highest zero-loss rate" rate_cell
burst=10k; row "burst of 10,000 kept" kept_cell
burst=100k; row "burst of 100,000 kept" kept_cell
row "burst of 100,000: lost (dropped on the socket)" lost_cell
row "wake-ups per second when idle" idle_cell
echo
if [[ -n ${title[rsyslog]:-} ]]; then
  line="Quillmere's CPU to rsyslogd's (medians):"
  for r in "${rates[@]}"; do line+=" $(grouped "$r")/s $(ratio "${med[program-$r]}" "${med[rsyslog-$r]}"),"; done
  echo "${line%,}."
fi
if [[ -n $windows ]]; then
  line="Under Wine, Quillmere.exe to the Winsock loop: CPU"
  for r in "${rates[@]}"; do line+=" $(grouped "$r")/s $(ratio "${med[wineprogram-$r]}" "${med[wineloop-$r]}"),"; done
  line+=" zero-loss rate $(ratio "$(value wineprogram-search zero_loss_rate)" "$(value wineloop-search zero_loss_rate)")."
  echo "$line Both Wine columns count the CPU and wake-ups of the prefix's Wine server, which they share."
fi
f=$(value frames frame_ms_1)
[[ -n $f ]] && echo "One frame of the full list costs the window's thread $f ms with 1 new row," \
  "$(value frames frame_ms_25) ms with 25 and $(value frames frame_ms_100) ms with 100 (quillmere-frame-bench, Xvfb)."
line="A CPU cell is the median of the runs that count (nothing lost, no error, the sender at the rate asked); they were"
for col in "${columns[@]}"; do line+=" ${counted[$col]} of $((repeats * ${#rates[@]})) for ${title[$col]},"; done
echo "${line%,}."
echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the end;" \
  "CPU runs over $(for r in "${rates[@]}"; do printf '%s at %s/s, ' "$(grouped "${count[$r]}")" "$(grouped "$r")"; done | sed 's/, $//') datagrams."
if ((${#failed[@]})); then
  keep_logs=1
  echo
  echo "FAILED, ${#failed[@]} run(s):"
  printf '  %s\n' "${failed[@]}"
  echo "Full outputs kept: $logs"
  exit 1
fi
echo "Full outputs: $logs$( ((keep_logs)) || echo " (removed on exit; keep them with --logs DIR)")"

#!/usr/bin/env bash
# The programs as users run them, measured from outside: the real Quillmere started as a
# user starts it (window shown under Xvfb, logging on, Start pressed) beside rsyslogd, and,
# given a Windows build, Quillmere.exe under Wine beside the Windows ceiling
# (quillmere-recv-loop.exe: a plain Winsock loop that opens, appends and closes the log per
# datagram). Each runs as its own process; quillmere-external-bench feeds it from its own
# process and reads its log file and /proc/PID, so the CPU is the whole process's (every
# thread). Prints one Markdown table: CPU per 100,000 datagrams at 100, 1,000 and 5,000/s,
# median and range over the repeats, and the highest zero-loss paced rate.
#
# Usage: run-program-bench.sh [--repeats N] [--windows BUILD-DIR] [--quick] [--logs DIR]
#   --repeats N        CPU runs per rate and column (default 3)
#   --windows DIR      a Windows build (scripts/build-windows.sh) with window/Quillmere.exe
#                      and bench/quillmere-recv-loop.exe: adds the two Wine columns
#   --quick            fewer datagrams per CPU run, one zero-loss search with 1 s probes
#   --logs DIR         keep every program's output there
# BENCH_BIN: the folder with the benchmark programs (default build-bench/bench), whose
# ../window/Quillmere is the program measured.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=$(realpath "${BENCH_BIN:-$here/../build-bench/bench}")
repeats=3 windows= quick=() logs=
while (($#)); do
  case $1 in
    --repeats) repeats=$2; shift ;;
    --windows) windows=$(realpath "$2"); shift ;;
    --quick) quick=(--quick) ;;
    --logs) logs=$2; shift ;;
    *) echo "usage: $0 [--repeats N] [--windows BUILD-DIR] [--quick] [--logs DIR]" >&2; exit 2 ;;
  esac
  shift
done
program=$bin/../window/Quillmere
for p in "$bin/quillmere-external-bench" "$program"; do
  [[ -x $p ]] || { echo "missing $p (make bench builds it)" >&2; exit 1; }
done
if [[ -n $windows ]]; then
  for p in window/Quillmere.exe bench/quillmere-recv-loop.exe; do
    [[ -f $windows/$p ]] || { echo "missing $windows/$p" >&2; exit 1; }
  done
fi

source "$here/../scripts/session/program-session.sh"
[[ -n $logs ]] || logs=$work/logs
mkdir -p "$logs"
note() { echo "$*" >&2; }
started=$SECONDS
wait_port() { for _ in $(seq 100); do ss -Hlun "sport = :$1" | grep -q . && return 0; sleep 0.1; done; return 1; }

columns=()
declare -A title cmd

# rsyslogd beside it, doing the same job.
source "$here/rsyslogd.sh"
rsyslogd_bin=$(command -v rsyslogd || true)
[[ -z $rsyslogd_bin && -x /usr/sbin/rsyslogd ]] && rsyslogd_bin=/usr/sbin/rsyslogd
if [[ -n $rsyslogd_bin ]]; then
  rdir=$work/rsyslog
  rport=$(free_udp_port)
  if start_rsyslogd "$rsyslogd_bin" "$rdir" "$rport" "$logs/rsyslogd.log"; then
    columns+=(rsyslog)
    title[rsyslog]="rsyslogd (imudp, omfile)"
    cmd[rsyslog]="--name rsyslogd --port $rport --file $rdir/out.log --pid $rsyslog_pid --line-end 1"
  else
    note "rsyslogd did not start; see $logs/rsyslogd.log"
  fi
else
  note "rsyslogd is not installed (make bench BENCH_ARGS=--install-rsyslog adds it); its column is left out"
fi

# Quillmere as a user runs it: its own store file, the window shown, Start pressed.
port=$(free_udp_port)
write_store "$port" "$work/quillmere.log"
start_program "$program"
press_start "$port"
columns+=(program)
title[program]="Quillmere (Linux, under Xvfb)"
cmd[program]="--name Quillmere --port $port --file $work/quillmere.log --pid $app_pid --line-end 2"

# Under Wine, in a prefix of our own on the same X server.
if [[ -n $windows ]]; then
  export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
  mkdir -p "$WINEPREFIX"
  # Wine's server outlives its programs: it goes with the prefix.
  trap 'wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1; cleanup' EXIT
  wineserver -p >"$logs/wine.log" 2>&1 </dev/null
  wineboot -i >>"$logs/wine.log" 2>&1 </dev/null
  key='HKCU\Software\Morvant\Quillmere'
  wport=$(free_udp_port)
  for setting in "Port /t REG_DWORD /d $wport" "SaveLog /t REG_DWORD /d 1" \
    "Log /t REG_SZ /d Z:${work//\//\\}\\wine-quillmere.log"; do
    # shellcheck disable=SC2086
    wine reg add "$key" /v $setting /f >>"$logs/wine.log" 2>&1 </dev/null
  done
  wine "$windows/window/Quillmere.exe" >"$logs/wine-program.log" 2>&1 </dev/null &
  wine_program_pid=$!
  wwid=
  for _ in $(seq 600); do  # beside the Linux program's window of the same title
    wwid=$(visible_windows "Morvant Quillmere" | grep -vx "$wid" | head -1) && break
    sleep 0.1
  done
  [[ -n $wwid ]] || fail "Quillmere.exe's window did not appear"
  sleep 1
  xdotool mousemove --window "$wwid" 20 36 click 1
  wait_port "$wport" || fail "Start did not bind port $wport under Wine"
  columns+=(wineprogram)
  title[wineprogram]="Quillmere.exe under Wine"
  cmd[wineprogram]="--name Quillmere.exe --port $wport --file $work/wine-quillmere.log --pid $wine_program_pid --line-end 2"

  lport=$(free_udp_port)
  wine "$windows/bench/quillmere-recv-loop.exe" "$lport" "Z:${work//\//\\}\\wine-loop.log" \
    >"$logs/wine-loop.log" 2>&1 </dev/null &
  wine_loop_pid=$!
  wait_port "$lport" || fail "quillmere-recv-loop.exe did not bind port $lport"
  columns+=(wineloop)
  title[wineloop]="Winsock loop, log opened per datagram, under Wine"
  cmd[wineloop]="--name recv-loop.exe --port $lport --file $work/wine-loop.log --pid $wine_loop_pid --line-end 2"
fi

# ---- the measurements: interleaved across the columns, so drift hits them alike ----------
rates=(100 1000 5000)
declare -A count=([100]=3000 [1000]=20000 [5000]=100000)
((${#quick[@]})) && count=([100]=1000 [1000]=5000 [5000]=25000)
run() {  # run COLUMN LABEL ARGS...: the output goes to COLUMN-LABEL.log
  local col=$1 label=$2
  shift 2
  note "[$((SECONDS - started)) s] ${title[$col]}: $label"
  # shellcheck disable=SC2086
  "$bin/quillmere-external-bench" ${cmd[$col]} "${quick[@]}" "$@" >"$logs/$col-$label.log" 2>&1 ||
    note "  failed: see $logs/$col-$label.log"
}
for ((i = 1; i <= repeats; i++)); do
  for r in "${rates[@]}"; do
    for col in "${columns[@]}"; do run "$col" "cpu$r-$i" --mode cpu --rate "$r" --count "${count[$r]}"; done
  done
done
for col in "${columns[@]}"; do run "$col" search --mode search; done
note "[$((SECONDS - started)) s] done"

# ---- the table ---------------------------------------------------------------------------
value() {  # value COLUMN LABEL NAME: the RESULT line's value, or empty
  [[ -f $logs/$1-$2.log ]] && grep -E "^RESULT $3=" "$logs/$1-$2.log" | tail -1 | cut -d= -f2 || true
}
runs() {  # runs COLUMN RATE: the CPU figures of the repeats, smallest first
  for ((i = 1; i <= repeats; i++)); do value "$1" "cpu$2-$i" cpu_per_100k; done | sort -g
}
median() { awk '{ v[NR] = $1 } END { if (NR) print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a != "" && b > 0) printf "%.2f×", a / b; else printf "n/a" }'; }

header="| |" rule="|---|"
for col in "${columns[@]}"; do header+=" ${title[$col]} |"; rule+="---|"; done
echo
echo "$header"
echo "$rule"
declare -A med
for r in "${rates[@]}"; do
  row="| CPU s per 100,000 datagrams at $r/s, median (range) |"
  for col in "${columns[@]}"; do
    figures=$(runs "$col" "$r")
    med[$col-$r]=$(median <<<"$figures")
    if [[ -n ${med[$col-$r]} ]]; then
      row+=" ${med[$col-$r]} ($(head -1 <<<"$figures")–$(tail -1 <<<"$figures")) |"
    else
      row+=" n/a |"
    fi
  done
  echo "$row"
done
row="| highest zero-loss paced rate, datagrams/s |"
for col in "${columns[@]}"; do
  z=$(value "$col" search zero_loss_rate)
  [[ $(value "$col" search zero_loss_capped) == 1 ]] && z="≥ $z (sender's limit)"
  row+=" ${z:-n/a} |"
done
echo "$row"
echo
if [[ -n ${title[rsyslog]:-} ]]; then
  line="Quillmere's CPU to rsyslogd's (medians):"
  for r in "${rates[@]}"; do line+=" $r/s $(ratio "${med[program-$r]}" "${med[rsyslog-$r]}"),"; done
  echo "${line%,}."
fi
if [[ -n $windows ]]; then
  line="Under Wine, Quillmere.exe to the Winsock loop: CPU"
  for r in "${rates[@]}"; do line+=" $r/s $(ratio "${med[wineprogram-$r]}" "${med[wineloop-$r]}"),"; done
  line+=" zero-loss rate $(ratio "$(value wineprogram search zero_loss_rate)" "$(value wineloop search zero_loss_rate)")."
  echo "$line"
fi
echo "100-byte datagrams on loopback; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the end;" \
  "$repeats CPU runs per cell over $(for r in "${rates[@]}"; do printf '%s at %s/s, ' "${count[$r]}" "$r"; done | sed 's/, $//') datagrams."
echo "Full outputs: $logs$([[ $logs == "$work/logs" ]] && echo " (removed on exit; keep them with --logs DIR)")"

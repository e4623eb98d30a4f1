#!/usr/bin/env bash
# Runs the benchmarks and prints one Markdown table: the plain recvfrom loop (the baseline),
# the same loop writing each datagram to a file kept open and to one opened per datagram,
# Quillmere's collector without its window, Quillmere's window offscreen (also never shown,
# which leaves painting out) and under Xvfb, and rsyslogd when it is installed.
# Absolute figures drift with whatever else the machine runs; read the ratios to the plain
# loop. Each measurement is interleaved across the columns so that drift hits them alike.
#
# Usage: run-bench.sh [--quick] [--install-rsyslog] [--no-log-baseline] [--logs DIR]
#   --quick            a few minutes: one zero-loss search with 1 s probes, CPU over
#                      fewer datagrams
#   --install-rsyslog  apt-get install rsyslog when rsyslogd is missing
#   --no-log-baseline  leave out the plain loop that writes every datagram to a file
#   --logs DIR         keep every program's full output there (default: a temporary folder,
#                      removed at the end)
# BENCH_BIN may point at the folder with the benchmark programs (default build-bench/bench);
# BENCH_MODES may name a subset of the measurements "search burst cpu idle frames" (cpu runs
# at 100, 1,000 and 5,000 datagrams/s; frames times one frame of the list).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=${BENCH_BIN:-$here/../build-bench/bench}
quick=()
install_rsyslog=0
log_baseline=1
logs=
while (($#)); do
  case $1 in
    --quick) quick=(--quick) ;;
    --install-rsyslog) install_rsyslog=1 ;;
    --no-log-baseline) log_baseline=0 ;;
    --logs) logs=$2; shift ;;
    *) echo "usage: $0 [--quick] [--install-rsyslog] [--no-log-baseline] [--logs DIR]" >&2; exit 2 ;;
  esac
  shift
done
for p in quillmere-recv-loop quillmere-collector-bench quillmere-window-bench quillmere-external-bench \
  quillmere-frame-bench; do
  [[ -x $bin/$p ]] || { echo "missing $bin/$p (build the bench_programs target)" >&2; exit 1; }
done

work=$(mktemp -d)
[[ -n $logs ]] || logs=$work/logs
mkdir -p "$logs"
xvfb_pid= rsyslog_pid=
cleanup() {
  [[ -n $rsyslog_pid ]] && kill "$rsyslog_pid" 2>/dev/null || true
  [[ -n ${xvfb_pid:-} ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
note() { echo "$*" >&2; }
started=$SECONDS

# ---- the columns -------------------------------------------------------------------------
columns=()
declare -A title cmd env_of
column() {  # column KEY TITLE COMMAND [ENVIRONMENT]
  columns+=("$1")
  title[$1]=$2 cmd[$1]=$3 env_of[$1]=${4:-}
}
column plain "plain recvfrom loop" "$bin/quillmere-recv-loop"
((log_baseline)) && column plainlog "plain loop, 1 write/datagram" "$bin/quillmere-recv-loop --log"
# The most a collector can reach that opens, appends and closes the log file per datagram
# as Quillmere does, and the real collector and hand-off doing that without the window.
column plaineach "plain loop, log opened per datagram" "$bin/quillmere-recv-loop --append-each"
column collector "Quillmere collector and log, no window" "$bin/quillmere-collector-bench"
column offscreen "Quillmere offscreen" "$bin/quillmere-window-bench" QT_QPA_PLATFORM=offscreen
# The same with the window never shown: nothing is painted, which tells painting's share.
column hidden "Quillmere offscreen, window hidden" "$bin/quillmere-window-bench --hidden" \
  QT_QPA_PLATFORM=offscreen

# Quillmere under a real X server of our own, started as the end-to-end tests start theirs.
source "$here/../scripts/session/x-display.sh"
start_own_display 150 199 "$logs/xvfb.log"
if [[ -n ${xvfb_pid:-} ]]; then
  column xvfb "Quillmere under Xvfb" "$bin/quillmere-window-bench --companion-pid $xvfb_pid" \
    "QT_QPA_PLATFORM=xcb DISPLAY=$DISPLAY"
else
  note "no Xvfb display could be started; the Xvfb column is left out"
fi

# rsyslogd as an unprivileged process of ours: UDP input on another loopback port, the raw
# datagram written to a file, nothing else (no system log socket, no kernel log).
rsyslogd_bin=$(command -v rsyslogd || true)
[[ -z $rsyslogd_bin && -x /usr/sbin/rsyslogd ]] && rsyslogd_bin=/usr/sbin/rsyslogd
if [[ -z $rsyslogd_bin ]] && ((install_rsyslog)); then
  note "installing rsyslog"
  sudo=""; [[ $(id -u) -ne 0 ]] && sudo=sudo
  if $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      rsyslog >"$logs/apt.log" 2>&1; then
    rsyslogd_bin=/usr/sbin/rsyslogd
  else
    note "apt-get could not install rsyslog (another system log daemon installed?); see the note below"
    rsyslog_note="rsyslog could not be installed: $(tail -1 "$logs/apt.log")"
  fi
fi
listening() { ss -Hlun "sport = :$1" | grep -q .; }
free_udp_port() {
  local p
  for _ in $(seq 50); do
    p=$((20000 + RANDOM % 30000))
    listening "$p" || { echo "$p"; return; }
  done
  return 1
}
source "$here/rsyslogd.sh"
if [[ -n $rsyslogd_bin ]]; then
  rdir=$work/rsyslog
  rport=$(free_udp_port)
  if start_rsyslogd "$rsyslogd_bin" "$rdir" "$rport" "$logs/rsyslogd.log"; then
    column rsyslog "rsyslogd (imudp, omfile)" \
      "$bin/quillmere-external-bench --name rsyslogd --port $rport --file $rdir/out.log --pid $rsyslog_pid --line-end 1"
  else
    note "rsyslogd did not start; see $logs/rsyslogd.log"
    rsyslog_pid=
  fi
elif [[ -z ${rsyslog_note:-} ]]; then
  rsyslog_note="rsyslogd is not installed (run with --install-rsyslog to add it)"
fi

# ---- the measurements ----------------------------------------------------------------------
launch() {  # launch COLUMN LABEL COMMAND...: in the column's environment, the output to COLUMN-LABEL.log
  local col=$1 label=$2
  shift 2
  note "[$((SECONDS - started)) s] ${title[$col]}: $label"
  # shellcheck disable=SC2086
  env ${env_of[$col]} "$@" >"$logs/$col-$label.log" 2>&1 || note "  failed: see $logs/$col-$label.log"
}
run() {  # run COLUMN LABEL MODE [ARGS...]
  local col=$1 label=$2 mode=$3
  shift 3
  # shellcheck disable=SC2086
  launch "$col" "$label" ${cmd[$col]} --mode "$mode" "${quick[@]}" "$@"
}
# CPU at everyday rates and at a busy one; each over enough datagrams for a steady figure.
cpu_rates=(100 1000 5000)
declare -A cpu_count=([100]=3000 [1000]=20000 [5000]=100000)
((${#quick[@]})) && cpu_count=([100]=1000 [1000]=5000 [5000]=25000)
for mode in ${BENCH_MODES:-search burst cpu idle}; do
  for col in "${columns[@]}"; do
    case $mode in
      # Idle wake-ups are Quillmere's own figure; the others wait in a blocking call.
      idle) if [[ $col == offscreen || $col == xvfb ]]; then run "$col" idle idle; fi ;;
      cpu) for r in "${cpu_rates[@]}"; do
             run "$col" "cpu$r" cpu --rate "$r" --count "${cpu_count[$r]}"
           done ;;
      *) run "$col" "$mode" "$mode" ;;
    esac
  done
done
# What one frame of the full list costs the window's thread, without network or log file.
if [[ -z ${BENCH_MODES:-} || ${BENCH_MODES:-} == *frames* ]]; then
  for col in offscreen xvfb; do
    [[ -n ${title[$col]:-} ]] && launch "$col" frames "$bin/quillmere-frame-bench"
  done
fi
note "[$((SECONDS - started)) s] done"

# ---- the table ------------------------------------------------------------------------------
value() {  # value COLUMN MODE NAME: the RESULT line's value, or empty
  local f=$logs/$1-$2.log
  if [[ -f $f ]]; then
    grep -E "^RESULT $3=" "$f" | tail -1 | cut -d= -f2 || true
  fi
}
fmt_int() {  # 12345.6 -> 12,346
  if [[ -n $1 ]]; then
    awk -v n="$1" 'BEGIN { s = sprintf("%.0f", n); out = "";
      while (length(s) > 3) { out = "," substr(s, length(s) - 2) out; s = substr(s, 1, length(s) - 3) }
      print s out }'
  else
    echo "n/a"
  fi
}
ratio() {  # ratio VALUE BASE: " (0.12×)"
  if [[ -n $1 && -n $2 ]]; then
    awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf " (%.2g×)", a / b }'
  fi
}

base_rate=$(value plain search zero_loss_rate)
base_capped=$(value plain search zero_loss_capped)

header="| |"; rule="|---|"
for col in "${columns[@]}"; do header+=" ${title[$col]} |"; rule+="---|"; done

row_rate="| highest zero-loss paced rate, datagrams/s (ratio to plain loop) |"
row_b10="| 10,000 burst at full speed: kept |"
row_b100="| 100,000 burst at full speed: kept |"
row_lost="| 100,000 burst: lost, sent − logged (the program's own count) |"
row_flood="| 100,000 burst: datagrams/s handled |"
declare -A row_cpu
for r in "${cpu_rates[@]}"; do
  row_cpu[$r]="| CPU s per 100,000 datagrams at $(fmt_int "$r")/s (ratio to plain loop) |"
done
row_idle="| idle wake-ups/s (collector started, no traffic) |"
row_rss="| peak RSS, MiB |"
for col in "${columns[@]}"; do
  r=$(value "$col" search zero_loss_rate)
  capped=$(value "$col" search zero_loss_capped)
  cell=$(fmt_int "$r")
  [[ $capped == 1 ]] && cell="≥ $cell (sender's limit)"
  # Two figures that are both the sender's limit say nothing about each other.
  if [[ $col != plain && -n $r && $capped != 1 ]]; then
    rr=$(ratio "$r" "$base_rate")
    [[ $base_capped == 1 && -n $rr ]] && rr=" (≤${rr# (}"
    cell+=$rr
  fi
  row_rate+=" $cell |"

  k=$(value "$col" burst burst_10k_kept_percent)
  row_b10+=" ${k:-n/a}${k:+ %} |"
  k=$(value "$col" burst burst_100k_kept_percent)
  row_b100+=" ${k:-n/a}${k:+ %} |"
  l=$(value "$col" burst burst_100k_lost)
  c=$(value "$col" burst burst_100k_counted_lost)
  row_lost+=" $(fmt_int "$l")${c:+ ($(fmt_int "$c"))} |"
  row_flood+=" $(fmt_int "$(value "$col" burst burst_100k_handled_rate)") |"

  for r in "${cpu_rates[@]}"; do
    c=$(value "$col" "cpu$r" cpu_per_100k)
    cell=${c:-n/a}
    [[ $col != plain && -n $c ]] && cell+=$(ratio "$c" "$(value plain "cpu$r" cpu_per_100k)")
    x=$(value "$col" "cpu$r" companion_cpu_per_100k)
    [[ -n $x ]] && cell+=", + Xvfb $x"
    row_cpu[$r]+=" $cell |"
  done

  w=$(value "$col" idle idle_wakeups_per_s)
  row_idle+=" ${w:-—} |"

  rss=0
  for m in search burst cpu100 cpu1000 cpu5000 idle; do
    v=$(value "$col" "$m" peak_rss_kib)
    [[ -n $v ]] && ((v > rss)) && rss=$v
  done
  row_rss+=" $(awk -v k="$rss" 'BEGIN { if (k > 0) printf "%.1f", k / 1024; else printf "n/a" }') |"
done

echo
echo "$header"
echo "$rule"
for row in "$row_rate" "$row_b10" "$row_b100" "$row_lost" "$row_flood" \
  "${row_cpu[100]}" "${row_cpu[1000]}" "${row_cpu[5000]}" "$row_idle" "$row_rss"; do
  echo "$row"
done
# The everyday cost against a syslog daemon doing the same job.
versus=
for r in "${cpu_rates[@]}"; do
  q=$(value xvfb "cpu$r" cpu_per_100k)
  d=$(value rsyslog "cpu$r" cpu_per_100k)
  [[ -n $q && -n $d ]] && versus+=" $(fmt_int "$r")/s$(ratio "$q" "$d"),"
done
echo
[[ -n $versus ]] && echo "CPU of Quillmere under Xvfb to rsyslogd's, per 100,000 datagrams:${versus%,}."
for col in offscreen xvfb; do
  f=$(value "$col" frames frame_ms_1)
  [[ -n $f ]] && echo "One frame of the full list (${title[$col]}): $f ms of the window's thread with 1 new row," \
    "$(value "$col" frames frame_ms_25) ms with 25, $(value "$col" frames frame_ms_100) ms with 100."
done
echo
echo "100-byte datagrams on loopback; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the end;" \
  "receive buffers as the system grants 8 MiB requests (net.core.rmem_max = $(cat /proc/sys/net/core/rmem_max))."
echo "CPU rows over $(for r in "${cpu_rates[@]}"; do printf '%s at %s/s, ' "$(fmt_int "${cpu_count[$r]}")" "$(fmt_int "$r")"; done | sed 's/, $//') datagrams."
[[ ${#quick[@]} -gt 0 ]] && echo "Quick mode: one zero-loss search with 1 s probes."
[[ -n ${rsyslog_note:-} ]] && echo "$rsyslog_note."
echo "CPU excludes the sender thread; the plain loop column without writes counts datagrams only."
echo "Full outputs: $logs$([[ $logs == "$work/logs" ]] && echo " (removed on exit; keep them with --logs DIR)")"

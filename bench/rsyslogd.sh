# Sourced by the benchmark scripts. start_rsyslogd BIN DIR PORT LOG starts rsyslogd as an
# unprivileged process of ours: UDP input on 127.0.0.1:PORT, each raw datagram written to
# DIR/out.log, nothing else (no system log socket, no kernel log), with the same receive
# buffer request as Quillmere's collector, so both get what the system allows. Sets
# rsyslog_pid; returns 1 (the daemon stopped) when the port is not bound within 5 s.
start_rsyslogd() {
  local bin=$1 dir=$2 port=$3 log=$4
  mkdir -p "$dir/spool"
  cat >"$dir/rsyslog.conf" <<CONF
global(workDirectory="$dir/spool")
module(load="imudp")
input(type="imudp" address="127.0.0.1" port="$port" rcvbufSize="8m")
template(name="Raw" type="string" string="%rawmsg%\n")
action(type="omfile" file="$dir/out.log" template="Raw")
CONF
  : >"$dir/out.log"
  local as_user=()
  if [[ $(id -u) -eq 0 ]]; then
    chmod 755 "$(dirname "$dir")"
    chown -R nobody:nogroup "$dir"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  fi
  "${as_user[@]}" "$bin" -n -f "$dir/rsyslog.conf" -i "$dir/rsyslogd.pid" >"$log" 2>&1 &
  rsyslog_pid=$!
  for _ in $(seq 50); do ss -Hlun "sport = :$port" | grep -q . && return 0; sleep 0.1; done
  kill "$rsyslog_pid" 2>/dev/null || true
  return 1
}

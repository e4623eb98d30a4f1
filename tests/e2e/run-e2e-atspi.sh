#!/usr/bin/env bash
# End to end: what a screen reader gets from the real program through AT-SPI. The program runs
# in a real X server, in a D-Bus session of its own with the accessibility bus, its store a
# free port and a log file; atspi-check.py then works it as a screen reader's user would.
# The address the About box's link opens lands in a file instead of a browser.
# Usage: run-e2e-atspi.sh <path-to-Quillmere> [--dump]
set -euo pipefail
program=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)

launcher=/usr/libexec/at-spi-bus-launcher
if [[ ! -x $launcher ]] || ! command -v dbus-run-session >/dev/null ||
  ! /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
  echo "[  SKIPPED ] AT-SPI check: needs the packages at-spi2-core, python3-pyatspi and dbus-daemon"
  exit 0
fi
# The whole script again, inside a session bus that ends with it.
if [[ -z ${QUILLMERE_ATSPI_SESSION:-} ]]; then
  QUILLMERE_ATSPI_SESSION=1 exec dbus-run-session -- "$0" "$@"
fi

source "$here/../../scripts/session/program-session.sh"
"$launcher" --launch-immediately >"$work/atspi-bus.log" 2>&1 &
for _ in $(seq 50); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true' &&
    break
  sleep 0.1
done

write_store_on_free_port
cat >"$work/browser" <<END
#!/bin/sh
printf '%s\n' "\$1" >"$work/opened"
END
chmod +x "$work/browser"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb BROWSER="$work/browser"
start_program "$program"

status=0
timeout 150 /usr/bin/python3 "$here/atspi-check.py" --port "$port" --log "$log" \
  --opened "$work/opened" "${@:2}" || status=$?
kill -0 "$app_pid" 2>/dev/null || { cat "$work/app.log" >&2; fail "the program died"; }
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=
[[ $status -eq 0 ]] || fail "a screen reader does not get what it should (status $status)"
echo "e2e: what a screen reader gets from the real program through AT-SPI, port $port"

#!/usr/bin/env bash
# Runs one Windows program under Wine: `wine-run.sh program.exe [args...]`, in the prefix
# that WINEPREFIX names (scripts/test-windows.sh makes one). Used as the cross build's
# CMAKE_CROSSCOMPILING_EMULATOR.
#
# Wine's helper processes (services.exe, winedevice.exe, ...) outlive the program and
# inherit its stdout and stderr; if those were CTest's pipes, CTest would wait for them
# until its time-out. So Wine writes to temporary files, which are printed once it
# returns, without the CR of Windows line ends. The program's exit code is passed on; a crash
# is a failure, whatever Wine returns.
#
# Started as root with QUILLMERE_WINE_USER set, Wine runs as that user: root passes every
# file mode, so Wine would not enforce read-only attributes as Windows does.
set -u
if [[ $# -lt 1 ]]; then
  echo "usage: $0 program.exe [arguments...]" >&2
  exit 2
fi
if [[ -z "${WINEPREFIX:-}" ]]; then
  echo "$0: WINEPREFIX is not set (scripts/test-windows.sh prepares a prefix)" >&2
  exit 2
fi

run_as=()
if [[ -n "${QUILLMERE_WINE_USER:-}" && $(id -u) -eq 0 ]]; then
  run_as=(setpriv --reuid="$QUILLMERE_WINE_USER" --regid="$(id -g "$QUILLMERE_WINE_USER")"
          --clear-groups env HOME="$WINEPREFIX")
fi

out=$(mktemp) || exit 2
err=$(mktemp) || { rm -f "$out"; exit 2; }
trap 'rm -f "$out" "$err"' EXIT

# The widget tests' windows go to the X server QUILLMERE_WINE_DISPLAY names (test-windows.sh
# starts one); without it there is no display, which console programs do not need.
display=(-u DISPLAY)
[[ -n ${QUILLMERE_WINE_DISPLAY:-} ]] && display=(DISPLAY="$QUILLMERE_WINE_DISPLAY")

# WINEDEBUG=-all keeps Wine's own chatter out. A failure with no output at all means the
# program never ran (Wine itself, now and then on a loaded machine, gives up starting a
# process silently): that gets another try.
for attempt in 1 2 3; do
  "${run_as[@]}" env "${display[@]}" WINEDEBUG="${WINEDEBUG:--all}" wine "$@" </dev/null >"$out" 2>"$err"
  status=$?
  [[ $status -eq 0 || -s $out || -s $err ]] && break
  echo "wine-run: $1 ended with $status before printing anything (attempt $attempt)" >&2
done

tr -d '\r' <"$out"
tr -d '\r' <"$err" >&2
# A crash hands the process to Wine's debugger, which prints its dump and ends the process
# with 0: a test program that crashed must not pass.
if [[ $status -eq 0 ]] && grep -q '^wine: Unhandled ' "$err"; then
  echo "wine-run: $1 crashed (an unhandled exception), though Wine's exit code was 0" >&2
  status=1
fi
exit "$status"

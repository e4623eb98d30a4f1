#!/usr/bin/env bash
# Runs a command in a real X server of its own (Xvfb), which is gone when it ends; its exit
# status is the command's. Tests that CTest runs side by side each get their own display.
# Usage: scripts/session/own-display.sh COMMAND [ARGUMENTS...]
set -euo pipefail
source "$(dirname "$0")/x-display.sh"
work=$(mktemp -d)
trap 'stop_own_display; rm -rf "$work"' EXIT
start_own_display "$work/xvfb.log"
[[ -n ${xvfb_pid:-} ]] || { cat "$work/xvfb.log" >&2; echo "FAIL: no X server" >&2; exit 1; }
status=0
"$@" || status=$?
exit "$status"

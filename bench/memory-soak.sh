#!/usr/bin/env bash
# The program as a user runs it (its own store file, the window shown under Xvfb, the log
# on, Start pressed), fed a steady mixed stream by memory-soak.py, which samples its resident
# memory: does it level off?
#
# Usage: memory-soak.sh [PROGRAM] [memory-soak.py options: --rate R --seconds S --every S]
# PROGRAM defaults to build-bench/program/Quillmere (make bench builds it).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "$here/../build-bench/program/Quillmere")
[[ ${1:-} == --* || -z ${1:-} ]] || { program=$(realpath "$1"); shift; }
[[ -n ${QUILLMERE_WINDOW_TITLE:-} ]] ||
  QUILLMERE_WINDOW_TITLE=$(<"$here/../build-bench/window-title.txt")
export QUILLMERE_WINDOW_TITLE
source "$here/../scripts/session/program-session.sh"
write_store_on_free_port "$work/soak.log"
start_program "$program"
press_start "$port"
python3 "$here/memory-soak.py" --port "$port" --pid "$app_pid" "$@"
kill -0 "$app_pid" || fail "the program ended"
echo "log: $(du -h "$work/soak.log" | cut -f1)"

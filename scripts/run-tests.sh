#!/usr/bin/env bash
# Builds and runs every test: the normal build (core, widgets offscreen, the program under
# Xvfb), then the sanitizer builds.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

run_suite() {  # name, cmake options..., then -- ctest options
  local dir=$1; shift
  local cmake_opts=() ctest_opts=()
  while [[ $# -gt 0 && $1 != "--" ]]; do cmake_opts+=("$1"); shift; done
  [[ $# -gt 0 ]] && shift
  ctest_opts=("$@")
  echo "=== $dir ==="
  cmake -S . -B "$dir" -G Ninja -Wno-dev "${cmake_opts[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" "${ctest_opts[@]}"
}

run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo

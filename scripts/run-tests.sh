#!/usr/bin/env bash
# Builds and runs every test: the normal build (core, widgets offscreen, the program under
# Xvfb), then the whole suite under ASan+UBSan, the core tests under TSan, the core built
# for Windows with its tests under Wine, and a bounded fuzzing run of the parsers.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

suite() {  # build-dir "cmake options" "ctest options"
  local dir=$1 cmake_opts=$2 ctest_opts=$3
  echo "=== $dir ==="
  # shellcheck disable=SC2086
  cmake -S . -B "$dir" -G Ninja -Wno-dev $cmake_opts >/dev/null
  cmake --build "$dir" -j "$jobs"
  # shellcheck disable=SC2086
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" $ctest_opts
}

suite build "-DCMAKE_BUILD_TYPE=RelWithDebInfo" ""
scripts/tidy.py build
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  suite build-asan "-DCMAKE_BUILD_TYPE=Debug -DQUILLMERE_SANITIZE=address" "-LE e2e|package"
TSAN_OPTIONS=halt_on_error=1 \
  suite build-tsan "-DCMAKE_BUILD_TYPE=Debug -DQUILLMERE_SANITIZE=thread -DQUILLMERE_GUI=OFF" "-L core"
scripts/test-windows.sh
scripts/fuzz.sh

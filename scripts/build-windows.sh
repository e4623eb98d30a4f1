#!/usr/bin/env bash
# Builds Quillmere.exe for 64-bit Windows with mingw-w64 against a static Qt for Windows,
# which scripts/build-qt-windows.sh builds first when its cache folder lacks it (about 40
# minutes, once per machine), and its installer. Prints the paths of the .exe and of the
# installer as its last two lines.
# Usage: scripts/build-windows.sh [build-dir [extra cmake arguments...]]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-windows}
shift || true

scripts/install-deps.sh --windows
qt_dir=$(scripts/build-qt-windows.sh | tail -1)

# Qt's own toolchain file finds Qt and loads ours for the compilers and the test runner.
"$qt_dir/bin/qt-cmake" -S . -B "$dir" -G Ninja -Wno-dev \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)" >&2
realpath "$dir/window/Quillmere.exe" "$dir"/Quillmere-*-setup.exe

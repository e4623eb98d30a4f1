#!/usr/bin/env bash
# Builds Quillmere.exe for 64-bit Windows with mingw-w64 against a static Qt for Windows,
# which scripts/build-qt-windows.sh builds first when its cache folder lacks it (about 40
# minutes, once per machine), its installer and its portable zip. Prints the paths of the
# .exe, the installer and the zip, and nothing else, on its standard output; the build's own
# output goes to the standard error. Exits non-zero when any step fails.
# Usage: scripts/build-windows.sh [build-dir [extra cmake arguments...]]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-windows}
shift || true

scripts/install-deps.sh --windows >&2
qt_dir=$(scripts/build-qt-windows.sh | tail -1)

# Qt's own toolchain file finds Qt and loads ours for the compilers and the test runner. A
# build folder made with another Qt for Windows (an older cache) is configured afresh, or
# CMake's cache would keep finding that one.
fresh=()
if [[ -f $dir/CMakeCache.txt ]] && ! grep -qxF "Qt6_DIR:PATH=$qt_dir/lib/cmake/Qt6" "$dir/CMakeCache.txt"; then
  fresh=(--fresh)
fi
"$qt_dir/bin/qt-cmake" "${fresh[@]}" -S . -B "$dir" -G Ninja -Wno-dev \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)" >&2
realpath "$dir/window/Quillmere.exe" "$dir"/Quillmere-*-setup.exe "$dir"/Quillmere-*-portable.zip

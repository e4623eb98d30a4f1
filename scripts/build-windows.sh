#!/usr/bin/env bash
# Builds Quillmere.exe for 64-bit Windows with mingw-w64 against a static Qt for Windows,
# which scripts/build-qt-windows.sh builds first when its cache folder lacks it (about 40
# minutes, once per machine), its installer and its portable zip. Prints the paths of the
# .exe, the installer and the zip, and nothing else, on its standard output; the build's own
# output goes to the standard error. Exits non-zero when any step fails.
# Usage: scripts/build-windows.sh [--source-archive] [build-dir [extra cmake arguments...]]
#   --source-archive  also make the release's source archive (scripts/source-archive.sh) and
#                     print its path
# QUILLMERE_QT_WINDOWS names a Qt for Windows that scripts/build-qt-windows.sh built (from a
# qtbase tree of your own, say) to use instead of the one for the installed Qt version.
set -euo pipefail
qt_given=${QUILLMERE_QT_WINDOWS:+$(realpath "$QUILLMERE_QT_WINDOWS")}
cd "$(dirname "$0")/.."
source_archive=false
if [[ ${1:-} == --source-archive ]]; then
  source_archive=true
  shift
fi
dir=${1:-build-windows}
shift || true

scripts/install-deps.sh --windows >&2
if [[ -n $qt_given ]]; then
  qt_dir=$qt_given
  [[ -x $qt_dir/bin/qt-cmake ]] || { echo "no Qt for Windows in $qt_dir" >&2; exit 1; }
else
  qt_dir=$(scripts/build-qt-windows.sh | tail -1)
fi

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
if $source_archive; then
  echo "=== the source archive: Quillmere's source, Qt's as built, Wine's headers ===" >&2
  scripts/source-archive.sh "$dir" "$qt_dir"
fi

#!/usr/bin/env bash
# The same source gives the same Windows release: builds Quillmere.exe, its uninstaller, its
# installer and its zip a second time from a copy of the source tree at another path, into a
# build folder of another name, a while later, against the same Qt for Windows, and compares
# them byte for byte with the given build's. Where they differ, diffoscope shows how.
# (`make reproducible` compares whole releases of two clones, the .deb and a build from the
# source archive too.)
# Usage: run-reproducible-windows.sh <windows-build-dir>
set -euo pipefail
first=$(realpath "$1")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
qt_dir=$(sed -n 's|^Qt6_DIR:PATH=\(.*\)/lib/cmake/Qt6$|\1|p' "$first/CMakeCache.txt")
[[ -x $qt_dir/bin/qt-cmake ]] || { echo "FAIL: no Qt for Windows named in $first/CMakeCache.txt" >&2; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$first/CMakeCache.txt")
work=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT
start=$SECONDS

# The files git tracks, and new ones it does not ignore, as they are in the work tree.
copy=$work/another-checkout
mkdir "$copy"
(cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
   xargs -0 -I{} sh -c '[ -e "$1" ] && printf "%s\0" "$1"' _ {} | tar --null -T - -cf -) |
  tar -xf - -C "$copy"
second=$copy/elsewhere
# The time the first build gave its zip (a copy has no git of its own, and the commit may
# have moved since).
epoch=$(cat "$first/packaging/windows/release-epoch.txt")
SOURCE_DATE_EPOCH=$epoch "$qt_dir/bin/qt-cmake" -S "$copy" -B "$second" -G Ninja -Wno-dev \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$copy/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DQUILLMERE_TESTS=OFF -DQUILLMERE_SIGN=OFF >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; echo "FAIL: the second build could not be configured" >&2; exit 1; }
cmake --build "$second" -j "$(nproc)" --target installer >"$work/build.log" 2>&1 ||
  { tail -40 "$work/build.log"; echo "FAIL: the second build failed" >&2; exit 1; }
echo "second build: $((SECONDS - start)) s"

status=0
for file in program/Quillmere.exe packaging/windows/Uninstall.exe \
            "Quillmere-$version-setup.exe" "Quillmere-$version-portable.zip"; do
  if cmp -s "$first/$file" "$second/$file"; then
    echo "same: $file ($(stat -c %s "$first/$file") bytes, sha256 $(sha256sum <"$first/$file" | cut -c1-16)…)"
  else
    echo "DIFFERENT: $file"
    diffoscope --no-progress --text - --max-report-size 200000 "$first/$file" "$second/$file" || true
    status=1
  fi
done
exit "$status"

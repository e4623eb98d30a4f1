#!/usr/bin/env bash
# Builds Quillmere.exe for 64-bit Windows with mingw-w64 against a static Qt for Windows,
# which scripts/build-qt-windows.sh builds first when its cache folder lacks it (about 40
# minutes, once per machine), its installer and its portable zip. Prints the paths of the
# .exe, the installer and the zip, and nothing else, on its standard output; the build's own
# output goes to the standard error. Exits non-zero when any step fails. The same commit
# gives the same bytes, wherever and whenever it is built.
# Usage: scripts/build-windows.sh [--release] [build-dir [extra cmake arguments...]]
#   --release  a release: refuses a work tree that differs from its commit, also makes the
#              source archive (scripts/source-archive.sh), and gathers the program, installer,
#              zip and source archive with their SHA256SUMS in <build-dir>/release/, whose
#              paths it prints
# QUILLMERE_QT_WINDOWS names a Qt for Windows that scripts/build-qt-windows.sh built (from a
# qtbase tree of your own, say) to use instead of the one for the installed Qt version.
# QUILLMERE_SIGN_PKCS12 and QUILLMERE_SIGN_PASSWORD (a PKCS#12 file and its password) sign the
# program, the uninstaller in the installer, and the installer with Authenticode, and
# QUILLMERE_SIGN_TIMESTAMP adds a time stamp from that RFC 3161 server
# (packaging/windows/sign.sh); the unsigned files stay as built, the signed copies are in
# <build-dir>/signed/ and are the ones printed and released. A signing step that fails fails
# the build, and the three signatures are verified before anything is released.
set -euo pipefail
qt_given=${QUILLMERE_QT_WINDOWS:+$(realpath "$QUILLMERE_QT_WINDOWS")}
cd "$(dirname "$0")/.."
release=false
if [[ ${1:-} == --release ]]; then
  release=true
  shift
fi
dir=${1:-build-windows}
shift || true

scripts/install-deps.sh --windows >&2
if $release; then
  # Refused before the long build, not after it. The source archive must hold the commit the
  # program is built from: it is named here, and the archive refuses any other.
  dirty=$(git status --porcelain --untracked-files=all)
  [[ -z $dirty ]] || { echo "a release is made from a commit; commit or stash these first:" >&2
                       echo "$dirty" | sed 's/^/  /' >&2; exit 1; }
  built_commit=$(git rev-parse HEAD)
fi
sign=OFF
if [[ -n ${QUILLMERE_SIGN_PKCS12:-} ]]; then
  sign=ON
else
  echo "not signed: QUILLMERE_SIGN_PKCS12 and QUILLMERE_SIGN_PASSWORD name no certificate" >&2
fi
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
  -DCMAKE_BUILD_TYPE=Release -DQUILLMERE_SIGN=$sign "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)" >&2
# This version's files, by their exact names: a build folder keeps an older version's after
# a version bump.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
built=$dir
[[ $sign == OFF ]] || built=$dir/signed
artefacts=("$built/Quillmere.exe" "$built/Quillmere-$version-setup.exe" "$built/Quillmere-$version-portable.zip")
[[ $sign == ON ]] || artefacts[0]=$dir/program/Quillmere.exe
for file in "${artefacts[@]}"; do
  [[ -f $file ]] || { echo "the build made no $file" >&2; exit 1; }
done
if [[ $sign == ON ]]; then
  packaging/windows/verify-signatures.sh "$built/Quillmere.exe" "$built/Uninstall.exe" \
    "$built/Quillmere-$version-setup.exe" >&2
fi
if ! $release; then
  realpath "${artefacts[@]}"
  exit 0
fi
echo "=== the source archive: Quillmere's source, Qt's as built, Wine's headers ===" >&2
artefacts+=("$(scripts/source-archive.sh "$dir" "$qt_dir" "$built_commit")")
rm -rf "$dir/release"
mkdir "$dir/release"
cp "${artefacts[@]}" "$dir/release/"
(cd "$dir/release" && sha256sum -- * >SHA256SUMS)
realpath "$dir/release/"*

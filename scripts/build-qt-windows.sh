#!/usr/bin/env bash
# Builds a static, Release, Widgets-only Qt for 64-bit Windows (mingw-w64) from Debian's
# own qtbase source, the version the Linux build uses, and installs it into a cache folder
# that later runs reuse. Prints the Qt folder (its bin/qt-cmake configures our project) as
# its last line of output.
# Usage: scripts/build-qt-windows.sh [--print-dir] [--source <qtbase-dir> <wine-dir>]
#   --print-dir  print the folder it would use and exit (0 if it is built, 1 if not)
#   --source     build this qtbase tree (as scripts/qt-windows-source.sh makes it, changed
#                or not; the release's source archive holds one) instead of fetching
#                Debian's; <wine-dir> holds Wine's licence files that go into the record
#
# The first build takes about 40 minutes on 2 cores. It is made in a temporary folder and
# renamed into place at the end, so an interrupted build is never taken for a finished one.
set -euo pipefail
# Folders given are taken from where the script is called.
print_dir=false given_source='' given_wine=''
while [[ $# -gt 0 ]]; do
  case $1 in
    --print-dir) print_dir=true; shift ;;
    --source) given_source=$(realpath "$2"); given_wine=$(realpath "$3"); shift 3 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
cd "$(dirname "$0")/.."
repo=$PWD

scripts/install-deps.sh --windows >&2

if [[ -n $given_source ]]; then
  # A given tree names itself: Debian's changelog in it and the Wine version noted beside
  # Wine's files. Its folder is named by its content, so a changed Qt gets a folder of its own.
  qt_source_package=$(dpkg-parsechangelog -l "$given_source/debian/changelog" -S Source)
  qt_source_version=$(dpkg-parsechangelog -l "$given_source/debian/changelog" -S Version)
  read -r wine_source_package wine_source_version <"$given_wine/DEBIAN-SOURCE"
  source_identity="given $(scripts/tree-checksum.sh "$given_source")"
else
  # The Qt source follows the machine: the Debian source of the installed qt6-base-dev, the
  # Qt the Linux build uses, and Wine's tablet headers from the source of the installed wine.
  # A Debian point update replaces both in the archive and on the machine at once.
  qt_source_package=$(dpkg-query -W -f='${source:Package}' qt6-base-dev)
  qt_source_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
  wine_source_package=$(dpkg-query -W -f='${source:Package}' wine)
  wine_source_version=$(dpkg-query -W -f='${source:Version}' wine)
  source_identity=''
fi
qt_version=${qt_source_version%%+*}
triple=x86_64-w64-mingw32

configure_options=(
  -static -static-runtime -release -qt-host-path /usr
  -nomake tests -nomake examples
  -no-opengl -no-dbus -no-icu -no-zstd -no-freetype -no-fontconfig -no-libjpeg
  -qt-zlib -qt-pcre -qt-libpng -qt-harfbuzz
  -no-feature-sql -no-feature-network -no-feature-printsupport
  -no-feature-concurrent -no-feature-xml -no-feature-vulkan -no-feature-androiddeployqt
)
toolchain=$repo/cmake/mingw-w64-x86_64-compilers.cmake
# Raised when what the folder holds changes (2: the record of what each library is made of,
# from which the program's third-party notices are written; 3: the checksum of the tree it
# was compiled from, which the source archive must match; 4: built for a fixed prefix, with
# the source and build folders mapped, so that no folder of this machine is compiled in; 5: the
# MIME database packed without the time of the build; 6: resources stamped with the source's
# own date).
cache_layout=6
# Qt compiles its install prefix into QtCore (QLibraryInfo). It is built for this fixed one,
# which names no folder of the machine that builds it, and installed where it is cached: its
# CMake files find it wherever it lies. A static Qt loads no plugins, so nothing is read from
# that folder at run time.
fixed_prefix=/opt/quillmere-qt-windows

# The folder is named by what decides its contents: the source, the options, the toolchain.
options_hash=$( { echo "$qt_source_version $wine_source_version $cache_layout"
                  [[ -z $source_identity ]] || echo "$source_identity"
                  printf '%s\n' "${configure_options[@]}"; cat "$toolchain"; } | sha256sum | cut -c1-12)
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/quillmere
qt_dir=$cache_root/qt-$qt_version-$triple-$options_hash

if $print_dir; then
  echo "$qt_dir"
  [[ -x "$qt_dir/bin/qt-cmake" ]]
  exit
fi
echo "=== Qt for Windows: $qt_source_package $qt_source_version, Wine's tablet headers from" \
     "$wine_source_package $wine_source_version ===" >&2
if [[ -x "$qt_dir/bin/qt-cmake" ]]; then
  echo "$qt_dir"
  exit 0
fi

start=$SECONDS
step() { printf '=== Qt for Windows: %s (%d min %02d s so far) ===\n' "$1" $(((SECONDS - start) / 60)) $(((SECONDS - start) % 60)) >&2; }

mkdir -p "$cache_root"
work=$(mktemp -d "$cache_root/.qt-build.XXXXXX")
trap 'rm -rf "$work"' EXIT

if [[ -n $given_source ]]; then
  step "using the given source: $given_source and $given_wine"
  src=$given_source
  wine=$given_wine
else
  step "fetching $qt_source_package $qt_source_version and $wine_source_package $wine_source_version (the installed versions)"
  src=$work/src
  wine=$work/wine
  scripts/qt-windows-source.sh "$src" "$wine" >/dev/null
fi

# The tree as it is compiled, before the build reads it: the source archive must hold the same.
source_sum=$(scripts/tree-checksum.sh "$src")

step "configuring"
mkdir -p "$work/build"
# __FILE__ and any debug record name the source and build folders by these fixed names: the
# same tree built in two folders gives the same libraries. CMake's archiving would stamp the
# MIME database QtCore carries with the time of the build (its gzip header); Qt's own script
# packs it without one.
prefix_maps="-ffile-prefix-map=$src=qtbase -ffile-prefix-map=$work/build=qtbase-build"
# rcc stores each resource file's time: all of them get the date of the source's own latest
# change, so a tree unpacked at another time (the release's source archive) gives the same.
source_date=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Timestamp)
export SOURCE_DATE_EPOCH=$source_date
(cd "$work/build" && CFLAGS=$prefix_maps CXXFLAGS=$prefix_maps \
  "$src/configure" -prefix "$fixed_prefix" "${configure_options[@]}" -- \
  -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DQT_AVOID_CMAKE_ARCHIVING_API=ON \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/$(gcc -dumpmachine)/cmake) >"$work/configure.log" 2>&1 ||
  { tail -50 "$work/configure.log" >&2; exit 1; }

step "building (about 900 steps)"
# Ninja's own progress, one line per 50 steps, keeps a CI log readable.
cmake --build "$work/build" --parallel "$(nproc)" 2>&1 |
  awk '/^\[[0-9]+\/[0-9]+\]/ { split(substr($1, 2), n, "/"); if (n[1] % 50 == 0) { print; fflush() } next } { print; fflush() }' >&2

step "installing"
# Installed under a staging root, then moved to its final name in one rename.
DESTDIR=$work/stage cmake --install "$work/build" >/dev/null

# What the program's third-party notices are written from (packaging/windows): every
# attribution file and licence text of the source, Wine's, and what each library and
# object was compiled from, as Ninja recorded it.
step "recording what each library is made of"
record=$work/stage$fixed_prefix/share/attributions
mkdir -p "$record/source" "$record/wine"
# Every attribution file with the files beside it that are not code (its licence texts),
# the shared licence texts in LICENSES/, and whatever else is named as a licence.
(cd "$src" && {
   find . -name qt_attribution.json -printf '%h\0' | sort -zu |
     xargs -0 -I{} find {} -maxdepth 1 -type f -not -regex '.*\.\(c\|cc\|cpp\|cxx\|h\|hh\|hpp\|inc\|S\)' -print0
   if [[ -d LICENSES ]]; then find LICENSES -type f -print0; fi
   find . -type f \( -iname '*licen[cs]e*' -o -iname 'copying*' -o -iname '*copyright*' \
     -o -iname 'notice*' \) -print0
 } | tar --null -T - -cf -) | tar -xf - -C "$record/source"
cp "$wine/COPYING.LIB" "$wine/LICENSE" "$wine/AUTHORS" "$src/src/3rdparty/wintab/"*.h "$record/wine/"
{
  echo "qt $qt_source_package $qt_source_version"
  echo "wine $wine_source_package $wine_source_version"
  echo "tree $source_sum"
  echo "source $src"
  echo "build $work/build"
} >"$record/origin.txt"
cp "$work/build/config.summary" "$record/" 2>/dev/null || true
ninja -C "$work/build" -t deps | gzip -9 >"$record/deps.txt.gz"
mapfile -t archives < <(ninja -C "$work/build" -t targets all | sed -n 's/^\(.*\.a\): .*/\1/p' | sort)
ninja -C "$work/build" -t query "${archives[@]}" | gzip -9 >"$record/archives.txt.gz"
for archive in "${archives[@]}"; do
  echo "== $archive"
  ninja -C "$work/build" -t inputs "$archive"
done | gzip -9 >"$record/inputs.txt.gz"
rm -rf "$qt_dir"
mv "$work/stage$fixed_prefix" "$qt_dir"
step "done"
echo "$qt_dir"

#!/usr/bin/env bash
# The Windows release's source archive, Quillmere-<version>-source.tar.xz, beside the installer
# and the zip: Quillmere's source at this commit (with any uncommitted changes to its files),
# Qt's source exactly as the Qt for Windows in use was built from it (Debian's original
# tarball with Debian's patches applied and Wine's tablet headers added), Wine's original
# headers with their licence, and a README.txt that says how to rebuild Qt, changed or not,
# and link Quillmere.exe against it. Prints the archive's path.
# Usage: scripts/source-archive.sh <build-dir> <qt-dir>
#   <build-dir>  a configured Windows build (it names the archive)
#   <qt-dir>     the Qt for Windows the build uses (scripts/build-qt-windows.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "$1")
qt_dir=$(realpath "$2")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
file_name=$(sed -n 's/^QUILLMERE_SOURCE_ARCHIVE_NAME:INTERNAL=//p' "$build/CMakeCache.txt")
[[ -n $version && $file_name == *.tar.xz ]] ||
  { echo "no version or source archive name in $build/CMakeCache.txt" >&2; exit 1; }
name=${file_name%.tar.xz}
archive=$build/$file_name
git rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
  { echo "the source archive is made from a git checkout of Quillmere" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-source.XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/$name
mkdir -p "$root"

# Ours: the commit, or a commit made on the side (no branch moves) of the files as they are.
commit=$(git rev-parse HEAD)
snapshot=$(git stash create)
if [[ -n $snapshot ]]; then
  described="commit $commit with uncommitted changes to its files"
else
  snapshot=$commit
  described="commit $commit"
fi
git archive --format=tar --prefix=quillmere/ "$snapshot" | tar -xf - -C "$root"
untracked=$(git ls-files --others --exclude-standard)
if [[ -n $untracked ]]; then
  echo "warning: files git does not track are not in the source archive:" >&2
  echo "$untracked" | sed 's/^/  /' >&2
fi

# Qt's and Wine's, as the Windows build makes them (the downloads are shared with it).
scripts/qt-windows-source.sh "$root/qtbase" "$root/wine" >"$work/versions.txt"
record=$qt_dir/share/attributions
if ! grep -qxF "$(grep '^qt ' "$record/origin.txt")" "$work/versions.txt" ||
   ! grep -qxF "$(grep '^wine ' "$record/origin.txt")" "$work/versions.txt"; then
  echo "the Qt for Windows in $qt_dir was built from other source versions than the installed ones:" >&2
  cat "$record/origin.txt" "$work/versions.txt" >&2
  exit 1
fi
# The Qt build kept every licence and attribution file of its tree and its tablet headers:
# each must be the same in this tree, or the source is not what was built.
(cd "$record/source" && find . -type f -print0) | while IFS= read -r -d '' file; do
  cmp -s "$record/source/$file" "$root/qtbase/$file" ||
    { echo "qtbase/$file differs from the source $qt_dir was built from" >&2; exit 1; }
done
for header in "$record"/wine/*.h; do
  cmp -s "$header" "$root/qtbase/src/3rdparty/wintab/$(basename "$header")" ||
    { echo "$(basename "$header") differs from the one $qt_dir was built with" >&2; exit 1; }
done
qt_sum=$(scripts/tree-checksum.sh "$root/qtbase")
read -r _ qt_package qt_version < <(grep '^qt ' "$work/versions.txt")
read -r _ wine_package wine_version < <(grep '^wine ' "$work/versions.txt")

cat >"$root/README.txt" <<EOF
Quillmere $version for Windows: the source of Quillmere.exe
===========================================================

Quillmere.exe is linked statically with Qt, under the GNU Lesser General Public License
version 3. This archive holds everything it was built from, so that you can build it again,
also against a Qt you changed:

  quillmere/  Quillmere's source, under the MIT licence: $described.
              Its scripts/ build Qt for Windows and the program; cmake/ holds the
              mingw-w64 toolchain files.
  qtbase/     Qt's source exactly as it was compiled into Quillmere.exe: Debian's source
              package $qt_package $qt_version, its original tarball with Debian's patches
              applied (debian/patches), and Wine's tablet headers added in
              src/3rdparty/wintab/ (Debian's repack leaves them out), with the three
              macros Wine's own headers would define (quillmere/scripts/qt-windows-source.sh
              made this tree). Checksum of the tree (quillmere/scripts/tree-checksum.sh):
              $qt_sum
  wine/       The original tablet headers and Wine's licence, from Debian's source package
              $wine_package $wine_version.

Building it on Debian 12 (amd64), from the folder that holds this file:

  1. The compilers and tools (apt-get; uses sudo when you are not root):
       quillmere/scripts/install-deps.sh --windows
  2. Qt for Windows from qtbase/ (static, Release; 40 to 60 minutes on 2 cores). Change
     qtbase/ first if you want another Qt: a changed tree gets a folder of its own. The
     last line printed is the folder it was installed to:
       quillmere/scripts/build-qt-windows.sh --source qtbase wine
  3. Quillmere.exe, its installer and its zip against that Qt (a few minutes):
       QUILLMERE_QT_WINDOWS=<the folder from step 2> quillmere/scripts/build-windows.sh \\
         build-windows -DQUILLMERE_TESTS=OFF
     This prints the paths of quillmere/build-windows/window/Quillmere.exe, the installer
     and the zip.

Relinking: step 3 compiles Quillmere's own files and links them with the Qt libraries of
step 2. Any Qt 6.4 built by step 2 from a changed qtbase/ takes the place of ours.
EOF

# The same archive from the same files: names in order, one owner, one date (the commit's).
date=$(git log -1 --format=%cI "$commit")
rm -f "$archive"
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="$date" -C "$work" -cf - "$name" |
  xz -T1 -6 >"$archive.part"
mv "$archive.part" "$archive"
echo "$archive"

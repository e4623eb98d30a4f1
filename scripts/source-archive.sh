#!/usr/bin/env bash
# The Windows release's source archive, Quillmere-<version>-source.tar.xz, beside the installer and
# the zip: Quillmere's source at this commit, Qt's source exactly as the Qt for Windows in use was
# built from it (Debian's original tarball with Debian's patches applied and Wine's tablet headers
# added), Wine's original headers with their licence, and a README.txt that says how to rebuild Qt,
# changed or not, and link Quillmere.exe against it. Prints the archive's path. Refuses a work tree
# with changes or untracked files, and a Qt built from any tree but the one it packs.
# Usage: scripts/source-archive.sh <build-dir> <qt-dir> [<commit>]
#   <build-dir>  a configured Windows build (it names the archive)
#   <qt-dir>     the Qt for Windows the build uses (scripts/build-qt-windows.sh)
#   <commit>     the commit the build was made from: the work tree must still be exactly it
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "$1")
qt_dir=$(realpath "$2")
built_commit=${3:-}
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

# Ours: the commit, exactly. A release is made from a commit, so a work tree with changes or
# files git does not know is refused: the archive could not say what the program was built from.
commit=$(git rev-parse HEAD)
if [[ -n $built_commit && $(git rev-parse "$built_commit^{commit}") != "$commit" ]]; then
  echo "the program was built from commit $built_commit, but the work tree is now at $commit" >&2
  exit 1
fi
dirty=$(git status --porcelain --untracked-files=all)
if [[ -n $dirty ]]; then
  echo "the work tree differs from commit $commit; commit or stash these first:" >&2
  echo "$dirty" | sed 's/^/  /' >&2
  exit 1
fi
described="commit $commit"
git archive --format=tar --prefix=quillmere/ "$commit" | tar -xf - -C "$root"

# Qt's and Wine's, as the Windows build makes them (the downloads are shared with it).
scripts/qt-windows-source.sh "$root/qtbase" "$root/wine" >"$work/versions.txt"
record=$qt_dir/share/attributions
if ! grep -qxF "$(grep '^qt ' "$record/origin.txt")" "$work/versions.txt" ||
   ! grep -qxF "$(grep '^wine ' "$record/origin.txt")" "$work/versions.txt"; then
  echo "the Qt for Windows in $qt_dir was built from other source versions than the installed ones:" >&2
  cat "$record/origin.txt" "$work/versions.txt" >&2
  exit 1
fi
# The Qt build recorded the checksum of the tree it compiled: the archive holds that tree, or
# none. A Qt built from a changed tree cannot be shipped with Debian's.
built_sum=$(sed -n 's/^tree //p' "$record/origin.txt")
qt_sum=$(scripts/tree-checksum.sh "$root/qtbase")
if [[ -z $built_sum ]]; then
  echo "$qt_dir records no checksum of the tree it was built from; build it again" >&2
  exit 1
elif [[ $qt_sum != "$built_sum" ]]; then
  echo "the Qt for Windows in $qt_dir was built from a tree ($built_sum) other than" \
       "Debian's source with its patches ($qt_sum): that Qt cannot be released with this archive" >&2
  exit 1
fi
read -r _ qt_package qt_version < <(grep '^qt ' "$work/versions.txt")
read -r _ wine_package wine_version < <(grep '^wine ' "$work/versions.txt")

cat >"$root/README.txt" <<EOF
Quillmere $version for Windows: the source of Quillmere.exe
===========================================================

Quillmere.exe is linked statically with Qt, under the GNU Lesser General Public License
version 3. This archive holds the source of both and of the Wine headers Qt used, and the
scripts that build them, so that you can build it again, also against a Qt you changed:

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
     This prints the paths of quillmere/build-windows/program/Quillmere.exe, the installer
     and the zip.

Relinking: step 3 compiles Quillmere's own files and links them with the Qt libraries of
step 2. A Qt built by step 2 from a changed qtbase/ takes the place of ours, as long as
Quillmere's source still compiles against it.

Checking: against the Qt for Windows the release was linked with, step 3 gives the released
Quillmere.exe byte for byte (compare it with the release's SHA256SUMS); a Qt built anew
carries its own folder's name and may differ in its own bytes. The installer and the zip come
out the same too when step 3 runs with SOURCE_DATE_EPOCH=$(git log -1 --format=%ct "$commit")
(the commit's time, which the release's zip carries) in its environment.
EOF

# The same archive from the same files: names in order, one owner, one date (the commit's).
date=$(git log -1 --format=%cI "$commit")
rm -f "$archive"
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="$date" -C "$work" -cf - "$name" |
  xz -T1 -6 >"$archive.part"
mv "$archive.part" "$archive"
echo "$archive"

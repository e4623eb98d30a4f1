#!/usr/bin/env bash
# The whole comparison of `make reproducible`: the commit checked out is cloned twice into
# folders of different names and built one clone after the other, each as a release is made
# (`make windows`: the program, the uninstaller, the installer, the zip and the source archive,
# unsigned) and as the Debian package is (`make package`'s build, without the tests). Then
# Quillmere.exe is built a third time from the first release's source archive, unpacked,
# against the same Qt for Windows. Last, Qt for Windows is built again from that archive's
# qtbase/ in another folder, and Quillmere.exe against it: Qt's libraries and the program must
# be the same as the cached Qt's and the release's. Every file must be the same byte for byte;
# diffoscope shows where one differs. About 10 minutes on 2 cores once Qt for Windows is built,
# and the build of Qt again: 40 to 60 minutes on 2 cores, about 12 on 15.
# Usage: scripts/reproducible.sh   (KEEP=1 keeps the clones and logs)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
commit=$(git rev-parse HEAD)
[[ -z $(git status --porcelain --untracked-files=all) ]] ||
  echo "note: the work tree has changes; this compares builds of commit $commit alone" >&2
work=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-reproducible.XXXXXX")
[[ -n ${KEEP:-} ]] && echo "keeping $work" >&2 || trap 'rm -rf "$work"' EXIT
# Unsigned, as the releases are compared before they are signed.
unset QUILLMERE_SIGN_PKCS12 QUILLMERE_SIGN_PASSWORD QUILLMERE_SIGN_TIMESTAMP SOURCE_DATE_EPOCH
step() { echo "=== $* ($((SECONDS / 60)) min) ===" >&2; }

qt_dir=$(scripts/build-qt-windows.sh | tail -1)
for clone in first another-clone; do
  step "building $clone"
  git clone -q --no-local --no-checkout "$repo" "$work/$clone"
  git -C "$work/$clone" checkout -q "$commit"
  (cd "$work/$clone" &&
     make windows >"$work/$clone.windows.log" 2>&1 &&
     cmake -S . -B build -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMERE_TESTS=OFF \
       >"$work/$clone.linux.log" 2>&1 &&
     cmake --build build -j "$(nproc)" >>"$work/$clone.linux.log" 2>&1 &&
     cpack --config build/CPackConfig.cmake -B build/package >>"$work/$clone.linux.log" 2>&1) ||
    { tail -30 "$work/$clone".*.log >&2; echo "FAIL: the build of $clone failed" >&2; exit 1; }
done

step "building Quillmere.exe from the first release's source archive"
mkdir "$work/unpacked"
tar -xf "$work"/first/build-windows/release/Quillmere-*-source.tar.xz -C "$work/unpacked"
source_root=$(echo "$work"/unpacked/Quillmere-*-source)
(cd "$source_root" && QUILLMERE_QT_WINDOWS=$qt_dir quillmere/scripts/build-windows.sh build-windows \
   -DQUILLMERE_TESTS=OFF >"$work/unpacked.log" 2>&1) ||
  { tail -30 "$work/unpacked.log" >&2; echo "FAIL: the build from the source archive failed" >&2; exit 1; }

step "building Qt for Windows again from the first release's source archive, in another folder"
qt_again=$(cd "$source_root" && XDG_CACHE_HOME=$work/qt-again \
             quillmere/scripts/build-qt-windows.sh --source qtbase wine 2>"$work/qt-again.log" | tail -1) ||
  { tail -30 "$work/qt-again.log" >&2; echo "FAIL: Qt could not be built from the source archive" >&2; exit 1; }
(cd "$source_root" && QUILLMERE_QT_WINDOWS=$qt_again quillmere/scripts/build-windows.sh build-windows-qt-again \
   -DQUILLMERE_TESTS=OFF >"$work/qt-again-program.log" 2>&1) ||
  { tail -30 "$work/qt-again-program.log" >&2; echo "FAIL: the build against Qt built again failed" >&2; exit 1; }

status=0
compare() {  # first second label
  if cmp -s "$1" "$2"; then
    echo "same: $3 ($(stat -c %s "$1") bytes, sha256 $(sha256sum <"$1" | cut -d' ' -f1))"
  else
    echo "DIFFERENT: $3"
    diffoscope --no-progress --text - --max-report-size 400000 "$1" "$2" || true
    status=1
  fi
}
a=$work/first b=$work/another-clone
for file in "$a"/build-windows/release/*; do
  compare "$file" "$b/build-windows/release/$(basename "$file")" "$(basename "$file")"
done
compare "$a/build-windows/packaging/windows/Uninstall.exe" \
  "$b/build-windows/packaging/windows/Uninstall.exe" "Uninstall.exe (packed in the installer)"
for file in "$a"/build/package/*.deb; do
  compare "$file" "$b/build/package/$(basename "$file")" "$(basename "$file")"
done
compare "$a/build-windows/program/Quillmere.exe" "$source_root/quillmere/build-windows/program/Quillmere.exe" \
  "Quillmere.exe built from the source archive"
# The libraries and the objects a program links from Qt's folder.
(cd "$qt_dir" && find . -name '*.a' -o -name '*.obj' | sort) >"$work/qt-libraries.txt"
(cd "$qt_again" && find . -name '*.a' -o -name '*.obj' | sort) | cmp -s - "$work/qt-libraries.txt" ||
  { echo "DIFFERENT: the libraries of Qt built again are not the same set"; status=1; }
while read -r library; do
  compare "$qt_dir/$library" "$qt_again/$library" "Qt's ${library#./} built again in another folder"
done <"$work/qt-libraries.txt"
compare "$a/build-windows/program/Quillmere.exe" \
  "$source_root/quillmere/build-windows-qt-again/program/Quillmere.exe" \
  "Quillmere.exe built against Qt built again from the source archive"
exit "$status"

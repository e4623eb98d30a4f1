#!/usr/bin/env bash
# Packs the program as a Debian package and checks what it carries: the file list, the
# dependencies, the postinst that grants the low-port capability (also how it behaves when
# setcap is missing or fails), the desktop entry and AppStream metadata through their
# validators, and the layout of `cmake --install` into a staging folder.
# Usage: test-package.sh <build-dir> [package.deb]
set -euo pipefail
build=$(cd "$1" && pwd)
deb=${2:-}
app_id=com.morvant.Quillmere
sizes=(16 24 32 48 64 128 256)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli lintian man hardening-check; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done

if [[ -z $deb ]]; then
  cpack --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
  deb=$(echo "$work"/cpack/*.deb)
fi
[[ -f $deb ]] || fail "no package at $deb"
echo "package: $deb"

# Every file the package should carry, and nothing else.
expected=(
  "usr/bin/Quillmere"
  "usr/share/applications/$app_id.desktop"
  "usr/share/doc/quillmere/changelog.gz"
  "usr/share/doc/quillmere/copyright"
  "usr/share/lintian/overrides/quillmere"
  "usr/share/icons/hicolor/scalable/apps/$app_id.svg"
  "usr/share/man/man1/Quillmere.1.gz"
  "usr/share/metainfo/$app_id.metainfo.xml"
)
for s in "${sizes[@]}"; do expected+=("usr/share/icons/hicolor/${s}x$s/apps/$app_id.png"); done
expected_list=$(printf '%s\n' "${expected[@]}" | sort)

listing=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' <<<"$listing" | sort)
[[ "$files" == "$expected_list" ]] ||
  { diff <(echo "$expected_list") <(echo "$files") || true; fail "package file list differs"; }
grep -qE '^-rwxr-xr-x root/root .* \./usr/bin/Quillmere$' <<<"$listing" ||
  fail "the program is not an executable owned by root (no setuid wanted): $(grep Quillmere$ <<<"$listing")"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == quillmere ]] || fail "package name: $(field Package)"
[[ $(field Version) == 1.00 ]] || fail "version: $(field Version)"
[[ $(field Section) == net ]] || fail "section: $(field Section)"
[[ $(field Maintainer) == "Morvant <quillmere@morvant.example.org>" ]] || fail "maintainer: $(field Maintainer)"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] || fail "architecture: $(field Architecture)"
depends=$(field Depends)
echo "Depends: $depends"
depends_names=$(sed -E 's/ *\([^)]*\)//g; s/, */\n/g' <<<"$depends")
for p in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 qt6-qpa-plugins libcap2-bin; do
  grep -qxF "$p" <<<"$depends_names" || fail "Depends lacks $p"
done

# Debian's own checker, at its default level (errors and warnings), has nothing to report.
# Its notice that it runs as root is not about the package.
lintian_out=$(lintian --no-cfg "$deb" 2>&1 | grep -vxF 'running with root privileges is not recommended!') || true
[[ -z $lintian_out ]] || { echo "$lintian_out"; fail "lintian reports the above"; }
echo "lintian: nothing to report"
# Hardened as Debian builds its packages. Even at the level of information, lintian names no
# hardening tag (the one it cannot tell from a false alarm is overridden, with the reason, in
# the package).
lintian_info=$(lintian --no-cfg --display-info "$deb" 2>&1) || true
! grep -E '^[EWI]: .*hardening-' <<<"$lintian_info" || fail "lintian reports missing hardening"
program=$work/Quillmere
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/bin/Quillmere >"$program"
hardening=$(hardening-check "$program" 2>&1) || true
echo "$hardening"
for protection in "Position Independent Executable" "Stack protected" "Read-only relocations" \
                  "Immediate binding"; do
  grep -qE "^ $protection: yes" <<<"$hardening" || fail "hardening-check: no $protection"
done
# The manual page as man reads it: no troff warnings, and the parts it must speak of.
manual=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l <(dpkg-deb --fsys-tarfile "$deb" |
  tar -xOf - ./usr/share/man/man1/Quillmere.1.gz | gzip -dc) 2>"$work/man.err") ||
  fail "man could not read the manual page"
[[ ! -s $work/man.err ]] || { cat "$work/man.err"; fail "man warns about the manual page"; }
for words in "desktop syslog collector" "Morvant/Quillmere.reg" "cap_net_bind_service" "log file"; do
  grep -qF "$words" <<<"$manual" || fail "the manual page does not mention $words"
done

# The postinst: present, executable, grants the capability on the program only, and never
# fails the installation.
dpkg-deb -e "$deb" "$work/control"
postinst=$work/control/postinst
[[ -x $postinst ]] || fail "no executable postinst"
grep -q 'setcap cap_net_bind_service=+ep' "$postinst" || fail "postinst does not grant cap_net_bind_service"

root=$work/root
dpkg-deb -x "$deb" "$root"
mkdir -p "$work/fake-ok" "$work/fake-fails" "$work/no-setcap"
printf '#!/bin/sh\necho "$@" >>"%s"\n' "$work/setcap.args" >"$work/fake-ok/setcap"
printf '#!/bin/sh\necho "Failed to set capabilities on file: Operation not supported" >&2\nexit 1\n' \
  >"$work/fake-fails/setcap"
chmod +x "$work/fake-ok/setcap" "$work/fake-fails/setcap"
run_postinst() {  # PATH, argument; prints what the script writes to stderr
  { env -i PATH="$1" DPKG_ROOT="$root" /bin/sh "$postinst" "$2" >/dev/null; } 2>&1
}

out=$(run_postinst "$work/fake-ok" configure) || fail "postinst failed with a working setcap: $out"
[[ $(cat "$work/setcap.args") == "cap_net_bind_service=+ep $root/usr/bin/Quillmere" ]] ||
  fail "setcap called as: $(cat "$work/setcap.args")"
rm "$work/setcap.args"
run_postinst "$work/fake-ok" abort-upgrade >/dev/null || fail "postinst abort-upgrade failed"
[[ ! -e $work/setcap.args ]] || fail "setcap called outside configure"

out=$(run_postinst "$work/fake-fails" configure) || fail "postinst failed when setcap failed"
grep -q 'could not grant' <<<"$out" || fail "no warning when setcap failed: $out"
out=$(run_postinst "$work/no-setcap" configure) || fail "postinst failed without setcap"
grep -q 'setcap not found' <<<"$out" || fail "no warning without setcap: $out"

# The real setcap on the unpacked program, where the filesystem allows file capabilities.
if command -v setcap >/dev/null && command -v getcap >/dev/null; then
  out=$(run_postinst "$(dirname "$(command -v setcap)")" configure) || fail "postinst failed: $out"
  if [[ -z $out ]]; then
    getcap "$root/usr/bin/Quillmere" | grep -q 'cap_net_bind_service=ep' ||
      fail "postinst reported success but the capability is not set"
    echo "postinst: capability set on the unpacked program"
  else
    echo "postinst: $out (filesystem without file capabilities; warned as intended)"
  fi
fi

# cmake --install into a staging folder gives the same layout.
stage=$work/stage
DESTDIR=$stage cmake --install "$build" --prefix /usr >"$work/install.log" ||
  { cat "$work/install.log"; fail "cmake --install failed"; }
staged=$(cd "$stage" && find . ! -type d | sed 's|^\./||' | sort)
[[ "$staged" == "$expected_list" ]] ||
  { diff <(echo "$expected_list") <(echo "$staged") || true; fail "installed layout differs"; }
[[ -x $stage/usr/bin/Quillmere ]] || fail "installed program is not executable"

# The PNG icons have their nominal size (width and height from the IHDR chunk).
for s in "${sizes[@]}"; do
  png=$stage/usr/share/icons/hicolor/${s}x$s/apps/$app_id.png
  read -r w h < <(od -An -tu4 --endian=big -j16 -N8 "$png")
  [[ $w == "$s" && $h == "$s" ]] || fail "$png is ${w}x$h"
done

desktop=$stage/usr/share/applications/$app_id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
for kv in "Exec=Quillmere" "Icon=$app_id" "Terminal=false" "StartupWMClass=Quillmere"; do
  grep -qx "$kv" "$desktop" || fail "desktop entry lacks $kv"
done
appstreamcli validate --no-net --pedantic "$stage/usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "appstreamcli validate"
# The tree check also ties the metainfo to its desktop entry and icon.
appstreamcli validate-tree --no-net "$stage/usr" || fail "appstreamcli validate-tree"
echo "package checks passed"

#!/usr/bin/env bash
# Qt's source as the Windows build compiles it: Debian's qt6-base source of the installed
# qt6-base-dev (the Qt the Linux build uses), unpacked with Debian's own patches applied, and
# Wine's tablet headers, which Debian's repack leaves out, from the source of the installed
# wine, added to it with the three macros Wine's own headers would define.
# Usage: scripts/qt-windows-source.sh <qt-source-dir> <wine-dir>
#   <qt-source-dir>  made: the patched qtbase tree with the tablet headers in src/3rdparty/wintab
#   <wine-dir>       made: Wine's original tablet headers, its licence, copyright and authors
# Prints "qt <package> <version>" and "wine <package> <version>". The downloads are kept in
# ${XDG_CACHE_HOME:-~/.cache}/quillmere/downloads and reused (the Windows build and the
# source archive read the same files).
set -euo pipefail
cd "$(dirname "$0")/.."
qt_src=$1
wine_dir=$2
[[ ! -e $qt_src && ! -e $wine_dir ]] || { echo "$qt_src or $wine_dir exists already" >&2; exit 1; }

qt_source_package=$(dpkg-query -W -f='${source:Package}' qt6-base-dev)
qt_source_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
wine_source_package=$(dpkg-query -W -f='${source:Package}' wine)
wine_source_version=$(dpkg-query -W -f='${source:Version}' wine)
debian_mirror=http://deb.debian.org/debian
debian_security_mirror=http://deb.debian.org/debian-security
debian_suite=bookworm
downloads=${XDG_CACHE_HOME:-$HOME/.cache}/quillmere/downloads
mkdir -p "$downloads"
tmp=$(mktemp -d "$downloads/.fetch.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# The source comes through a private apt configuration: the system's sources stay as they
# are. apt checks the download against the release's signed index. A package's files are
# kept under its name and version once all of them are there.
apt_options=()
fetch_source() {  # package version; prints the folder that holds its files
  local folder=$downloads/${1}_${2#*:}
  if [[ ! -f $folder/.complete ]]; then
    if [[ ${#apt_options[@]} -eq 0 ]]; then
      local apt_dir=$tmp/apt
      mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
      {
        for suite in "$debian_suite" "$debian_suite-updates"; do
          echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $debian_mirror $suite main"
        done
        echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $debian_security_mirror $debian_suite-security main"
      } >"$apt_dir/sources.list"
      apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
                   -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
                   -o APT::Sandbox::User=root)
      apt-get "${apt_options[@]}" -qq update >&2
    fi
    rm -rf "$tmp/get" "$folder"
    mkdir -p "$tmp/get"
    (cd "$tmp/get" && apt-get "${apt_options[@]}" -qq source --download-only "$1=$2" >&2) || {
      echo "$1 $2, the installed version, is not in Debian's archive: upgrade the machine" \
           "(apt-get update && apt-get upgrade) and run again" >&2
      exit 1
    }
    touch "$tmp/get/.complete"
    mv "$tmp/get" "$folder"
  fi
  echo "$folder"
}

qt_files=$(fetch_source "$qt_source_package" "$qt_source_version")
dsc=$qt_files/${qt_source_package}_${qt_source_version#*:}.dsc
if [[ ! -f "$dsc" ]] || ! grep -qx "Version: $qt_source_version" "$dsc"; then
  echo "expected $qt_source_package $qt_source_version, the download differs" >&2
  exit 1
fi
# Unpacked with Debian's own patches applied. apt has checked every file against the signed
# index and dpkg-source checks them against the .dsc; the .dsc's own signature would need
# Debian's developer keyring.
# dpkg-source leaves a copy of the original tarball beside the tree: it goes again.
parent=$(dirname "$qt_src")
mkdir -p "$parent"
before=$(ls -A "$parent")
dpkg-source --no-check -x "$dsc" "$qt_src" >/dev/null
comm -13 <(echo "$before" | sort) <(ls -A "$parent" | sort) | grep -vxF "$(basename "$qt_src")" |
  while IFS= read -r left; do rm -f "$parent/$left"; done

wine_files=$(fetch_source "$wine_source_package" "$wine_source_version")
mkdir -p "$wine_dir"
wine_upstream_version=${wine_source_version#*:}
tar -xf "$wine_files/${wine_source_package}_${wine_upstream_version%-*}".orig.tar.* -C "$wine_dir" --strip-components=1 \
  --wildcards '*/include/wintab.h' '*/include/pktdef.h' '*/COPYING.LIB' '*/LICENSE' '*/AUTHORS'
mkdir -p "$qt_src/src/3rdparty/wintab"
for header in wintab.h pktdef.h; do
  awk 'BEGIN { done = 0 } { print }
       !done && /^#define __WINE_/ {
         print "#ifndef WINELIB_NAME_AW"
         print "# define WINELIB_NAME_AW(func) func##W"
         print "# define DECL_WINELIB_TYPE_AW(type) typedef type##W type;"
         print "#endif"
         print "#ifndef API"
         print "# define API WINAPI"
         print "#endif"
         done = 1 }' "$wine_dir/include/$header" >"$qt_src/src/3rdparty/wintab/$header"
done
echo "$wine_source_package $wine_source_version" >"$wine_dir/DEBIAN-SOURCE"
echo "qt $qt_source_package $qt_source_version"
echo "wine $wine_source_package $wine_source_version"

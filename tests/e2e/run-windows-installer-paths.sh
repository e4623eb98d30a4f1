#!/usr/bin/env bash
# The Windows installer under Wine as deployment tools call it, each argument passed as one, as
# they pass it: /D= quoted with a space in it, with trailing backslashes, with forward slashes,
# in the long-path form and in NSIS's own unquoted form lands exactly there (exit 0, the entry
# names that folder, nothing else in it). A folder that cannot be used (relative, a drive's root,
# a drive that does not exist, a link) exits with 4 and changes nothing. Then links and folders
# that another user could plant: a link and a folder at the name earlier installs staged in, and
# an old install's folder replaced by a link: what they point at keeps every file.
# Usage: run-windows-installer-paths.sh <Quillmere-x.yz-setup.exe> <version> <firewall stand-in .exe>
set -euo pipefail
setup=$(realpath "$1")
version=$2
standin=$(realpath "$3")
source "$(dirname "$0")/installer-session.sh"
drive_c=$WINEPREFIX/drive_c
installed=(License.txt Quillmere.exe ThirdPartyNotices.txt Uninstall.exe)

# Each install moves the one before into its folder: the files are there and nothing else (no
# staging folder left), the entry names the folder, the one before is gone.
previous=''
installs_into() {  # Windows folder, Unix folder, setup arguments...
  local status=0
  wine "$setup" /S "${@:3}" </dev/null >>"$work/wine.log" 2>&1 || status=$?
  [[ $status -eq 0 ]] || fail "setup ${*:3} exited with $status, not 0"
  [[ $(ls -A "$2" 2>/dev/null | tr '\n' ' ') == "${installed[*]} " ]] ||
    { ls -la "$2" >&2 || true; fail "setup ${*:3} did not install exactly into $1"; }
  reg_query "$uninstall_key" InstallLocation | grep -qxF "    InstallLocation    REG_SZ    $1" ||
    { reg_query "$uninstall_key" InstallLocation >&2; fail "setup ${*:3}: the entry does not name $1"; }
  [[ -z $previous || ! -e $previous ]] || fail "setup ${*:3} left the install in $previous"
  previous=$2
  echo "exit 0, installed in $1: ${*:3}"
}

mkdir -p "$drive_c/Tools"
installs_into 'C:\Tools\Quillmere' "$drive_c/Tools/Quillmere" '/D=C:\Tools\Quillmere'
# wine quotes an argument with a space as Windows callers do: "/D=C:\My Tools\Quillmere".
installs_into 'C:\My Tools\Quillmere' "$drive_c/My Tools/Quillmere" '/D=C:\My Tools\Quillmere'
installs_into 'C:\Tools\Trailing' "$drive_c/Tools/Trailing" '/D=C:\Tools\Trailing\'
installs_into 'C:\My Tools\Trailing' "$drive_c/My Tools/Trailing" '/D=C:\My Tools\Trailing\\'
installs_into 'C:\Tools\Slashes' "$drive_c/Tools/Slashes" '/D=C:/Tools/Slashes/'
installs_into 'C:\Tools\Long' "$drive_c/Tools/Long" '/D=\\?\C:\Tools\Long'
installs_into 'C:\Tools\Dots' "$drive_c/Tools/Dots" '/D=C:\Tools\Other\..\Dots'
# NSIS's own form: the rest of the command line, spaces and all, unquoted.
installs_into 'C:\Spaced Folder\Quillmere' "$drive_c/Spaced Folder/Quillmere" '/D=C:\Spaced' 'Folder\Quillmere'

current=$previous
mkdir -p "$drive_c/victim"
echo "not Quillmere's" >"$drive_c/victim/keep.txt"
ln -s "$drive_c/victim" "$drive_c/Tools/link"
for arg in '/D=Tools\Quillmere' '/D=C:Tools\Quillmere' '/D=C:\' '/D=Q:\My Tools\Quillmere' \
           '/D=C:\Tools\Link\' '/D=C:\Tools\a|b' '/D=C:\Tools\Quillmere\License.txt\Sub' '/D='; do
  # A file where a folder of the path must be.
  [[ $arg != *License.txt* ]] || { mkdir -p "$drive_c/Tools/Quillmere"; cp "$drive_c/victim/keep.txt" "$drive_c/Tools/Quillmere/License.txt"; }
  install_fails "$current" /S "$arg"
  echo "exit 4, nothing changed: $arg"
done
[[ $(ls -A "$drive_c/victim") == keep.txt ]] || fail "a failed install changed what a link points at"

# A link another user planted at the name earlier installs staged in, then a folder of theirs
# there: an upgrade in place leaves both and what they hold as they were.
spaced=$drive_c/'Spaced Folder'/Quillmere
for name in Quillmere.exe License.txt ThirdPartyNotices.txt Uninstall.exe keep.txt; do
  echo "$name of someone else" >"$drive_c/victim/$name"
done
victim_state() { (cd "$drive_c/victim" && find . -printf '%p %i %s %T@\n' | sort); }
before=$(victim_state)
ln -s "$drive_c/victim" "$spaced/Quillmere-setup.tmp"
wine "$setup" /S </dev/null >>"$work/wine.log" 2>&1 || fail "the upgrade beside a planted link failed"
[[ $(victim_state) == "$before" && -L $spaced/Quillmere-setup.tmp ]] ||
  fail "the upgrade changed a link planted at the old staging name, or what it points at"
rm "$spaced/Quillmere-setup.tmp"
mkdir "$spaced/Quillmere-setup.tmp"
cp "$drive_c/victim/"* "$spaced/Quillmere-setup.tmp/"
planted=$(cd "$spaced/Quillmere-setup.tmp" && md5sum -- * | sort)
wine "$setup" /S </dev/null >>"$work/wine.log" 2>&1 || fail "the upgrade beside a planted folder failed"
[[ $(cd "$spaced/Quillmere-setup.tmp" && md5sum -- * | sort) == "$planted" ]] ||
  fail "the upgrade changed a folder planted at the old staging name"
echo "upgrade: a link and a folder at the old staging name kept as they were"
rm -r "$spaced/Quillmere-setup.tmp"

# The install there is has its folder replaced by a link to files named as its own: the move
# elsewhere installs, says that the old folder was left (5), and removes nothing through it.
mv "$spaced" "$drive_c/Spaced Folder/moved-away"
ln -s "$drive_c/victim" "$spaced"
status=0
wine "$setup" /S '/D=C:\Tools\After' </dev/null >>"$work/wine.log" 2>&1 || status=$?
[[ $status -eq 5 ]] || fail "the move from a folder that is a link exited with $status, not 5"
[[ $(victim_state) == "$before" ]] || fail "the move removed files through the link to another folder"
[[ -f $drive_c/Tools/After/Quillmere.exe ]] || fail "the move from a link did not install"
echo "exit 5, installed; an old folder that is a link was left, with every file it points at"

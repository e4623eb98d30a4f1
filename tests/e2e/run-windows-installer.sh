#!/usr/bin/env bash
# The Windows installer under Wine, as an administrator deploys it: a silent install puts
# the program, its licence, its third-party notices, its Start-menu entry and its uninstall
# entry in place; the installed program starts and shows its window; a silent install over
# two running copies closes both and replaces the program in place; an uninstall while a
# copy will not close (a modal dialog open) fails loudly and keeps everything, and once it
# closes, the silent uninstall removes what was installed and keeps the user's settings.
# Then a custom folder: an upgrade without /D= goes there, and the uninstall leaves the
# folder above it alone.
# Usage: run-windows-installer.sh <Quillmere-x.yz-setup.exe> <version>
set -euo pipefail
setup=$(realpath "$1")
version=$2
source "$(dirname "$0")/../../scripts/session/wine-session.sh"

uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillmere'
settings_key='HKCU\Software\Morvant\Quillmere'
dir="$WINEPREFIX/drive_c/Program Files/Morvant/Quillmere"
# The common Start menu; Wine run as root may put it in the user's own instead.
shortcuts=("$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Quillmere.lnk"
           "$WINEPREFIX"/drive_c/users/*/"AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Quillmere.lnk")
shortcut_exists() { local f; for f in "${shortcuts[@]}"; do [[ -f $f ]] && return 0; done; return 1; }
# Copies of the program in this Wine prefix only: another prefix may run one at the same time.
our_copies() {
  local pid
  for pid in $(pgrep -f 'Quillmere\.exe'); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$pid"
  done
  return 0
}
running() { [[ -n $(our_copies) ]]; }
copies() { our_copies | wc -l; }
start_installed() {  # Windows folder
  wine "$1\\Quillmere.exe" </dev/null >>"$work/wine.log" 2>&1 &
}

# The user's own settings, from before the install: they must outlive the uninstall.
reg add "$settings_key" /v Port /t REG_DWORD /d 1514 /f

wine "$setup" /S </dev/null >>"$work/wine.log" 2>&1 || fail "the silent install failed"
[[ -f $dir/Quillmere.exe && -f $dir/License.txt && -f $dir/ThirdPartyNotices.txt && -f $dir/Uninstall.exe ]] ||
  { ls -la "$dir" >&2 || true; fail "the program's files are missing"; }
shortcut_exists || fail "no Start-menu shortcut"
for value in "DisplayName +REG_SZ +Quillmere" "DisplayVersion +REG_SZ +$version" \
             "Publisher +REG_SZ +Morvant" 'InstallLocation +REG_SZ +C:\\Program Files\\Morvant\\Quillmere$' \
             'DisplayIcon +REG_SZ +C:\\Program Files\\Morvant\\Quillmere\\Quillmere.exe,0' \
             'UninstallString +REG_SZ +"C:\\Program Files\\Morvant\\Quillmere\\Uninstall.exe"$' \
             'QuietUninstallString +REG_SZ +"C:\\Program Files\\Morvant\\Quillmere\\Uninstall.exe" /S' \
             "EstimatedSize +REG_DWORD +0x[0-9a-f]+"; do
  name=${value%% *}
  reg_query "$uninstall_key" "$name" | grep -qE "^ +$value" ||
    { reg_query "$uninstall_key" "$name" >&2; fail "uninstall entry: $name"; }
done

# The installed program starts and shows its window; a second copy too.
start_installed 'C:\Program Files\Morvant\Quillmere'
window_titled "Morvant Quillmere" >/dev/null || fail "the installed program shows no window"
start_installed 'C:\Program Files\Morvant\Quillmere'
wait_until 300 eval '[[ $(visible_windows "Morvant Quillmere" | wc -l) -ge 2 ]]' ||
  fail "the second copy shows no window"

# Installing again while both run: each is asked to close, then the file is replaced.
touch -d '2000-01-01' "$dir/Quillmere.exe"
wine "$setup" /S </dev/null >>"$work/wine.log" 2>&1 || fail "the install over two running copies failed"
wait_until 50 eval '! running' || fail "$(copies) running copies were not closed"
[[ $(stat -c %Y "$dir/Quillmere.exe") -gt $(date -d '2001-01-01' +%s) ]] ||
  fail "the program was not replaced"

wine "$dir/Uninstall.exe" /S </dev/null >>"$work/wine.log" 2>&1 || fail "the silent uninstall failed"
# The uninstaller copies itself to a temporary folder and finishes from there.
gone() { [[ ! -e $1 ]] && ! shortcut_exists && [[ -z $(reg_query "$uninstall_key" DisplayName) ]]; }
wait_until 100 gone "$dir" || { ls -la "$dir" >&2 || true; fail "the uninstall left files, shortcut or entry"; }
[[ ! -e "$WINEPREFIX/drive_c/Program Files/Morvant" ]] || fail "the empty maker's folder stayed"
reg_query "$settings_key" Port | grep -qiE "REG_DWORD +0x5ea$" || fail "the user's settings were removed"

# A custom folder chosen with /D=; the upgrade without it goes to the same folder, and the
# uninstall removes that folder but not the one above it, which the maker did not name.
mkdir -p "$WINEPREFIX/drive_c/Tools"
custom="$WINEPREFIX/drive_c/Tools/Quillmere"
wine "$setup" /S '/D=C:\Tools\Quillmere' </dev/null >>"$work/wine.log" 2>&1 || fail "the install to C:\Tools failed"
[[ -f $custom/Quillmere.exe ]] || fail "the program is not in the custom folder"
wine "$setup" /S </dev/null >>"$work/wine.log" 2>&1 || fail "the upgrade without /D= failed"
[[ ! -e $dir ]] || fail "the upgrade made a second copy in Program Files"
reg_query "$uninstall_key" InstallLocation | grep -qE 'REG_SZ +C:\\Tools\\Quillmere$' ||
  { reg_query "$uninstall_key" InstallLocation >&2; fail "the entry does not point at the custom folder"; }
# A copy with a modal dialog open does not close: the uninstall fails, says so in its exit
# code (run in place with _?= so that the code is the uninstaller's own; a folder without
# spaces, since wine would quote the argument and _?= must stand unquoted) and keeps the
# program, its entry and its shortcut. Once the copy has closed, the uninstall succeeds.
start_installed 'C:\Tools\Quillmere'
wid=$(window_titled "Morvant Quillmere") || fail "the program shows no window"
sleep 1
xdotool mousemove --window "$wid" 20 10 click 1
sleep 0.5
xdotool key Down Return
window_titled Settings >/dev/null || fail "the settings dialog did not appear"
status=0
wine "$custom/Uninstall.exe" /S '_?=C:\Tools\Quillmere' </dev/null >>"$work/wine.log" 2>&1 || status=$?
[[ $status -eq 2 ]] || fail "the uninstall with a copy that would not close exited with $status, not 2"
[[ -f $custom/Quillmere.exe ]] || fail "the failed uninstall removed the program"
[[ -n $(reg_query "$uninstall_key" DisplayName) ]] || fail "the failed uninstall removed the entry"
shortcut_exists || fail "the failed uninstall removed the shortcut"
running || fail "the program that would not close is gone"
xdotool key Escape
sleep 0.5
xdotool mousemove --window "$wid" 20 10 click 1
sleep 0.5
xdotool key Up Return
wait_until 100 eval '! running' || fail "File > Exit did not end the program"
wine "$custom/Uninstall.exe" /S </dev/null >>"$work/wine.log" 2>&1 || fail "the uninstall from the custom folder failed"
wait_until 100 gone "$custom" || fail "the uninstall left the custom folder, shortcut or entry"
[[ -d $WINEPREFIX/drive_c/Tools ]] || fail "the uninstall removed the folder above the program's"
echo "windows-installer: installed, started twice, replaced while running, uninstall refused while a copy stayed, uninstalled; an upgrade went to the custom folder; settings kept"

#!/usr/bin/env bash
# The Windows installer under Wine, as an administrator deploys it: a silent install puts
# the program, its licence, its third-party notices, its Start-menu entry and its uninstall
# entry in place; the installed program starts and shows its window; a silent install over
# two running copies closes both and replaces the program in place; an uninstall while a
# copy will not close (a modal dialog open) fails loudly and keeps everything, and once it
# closes, the silent uninstall removes what was installed and keeps the user's settings.
# Then a custom folder: an upgrade without /D= goes there, and the uninstall leaves the
# folder above it alone. Last, an install into another folder moves the install there and
# leaves one: the old folder, its uninstaller and its maker's folder are gone, the entry and
# the shortcut name the new folder, and the firewall rule, edited by an administrator, names
# the new program and keeps the edit. An install that cannot be done (a drive that does not
# exist; a folder in the place of a file, in a new folder or in place) exits with 4 and
# changes nothing: a first install leaves nothing, and an install there was keeps its files,
# entry, shortcut and rule, and still starts. Wine's netsh keeps no rules, so the firewall is
# a stand-in (FirewallStandin.cpp) that keeps them in a file, put in place of netsh.exe.
# Usage: run-windows-installer.sh <Quillmere-x.yz-setup.exe> <version> <firewall stand-in .exe>
set -euo pipefail
setup=$(realpath "$1")
version=$2
standin=$(realpath "$3")
source "$(dirname "$0")/installer-session.sh"

# The user's own settings, from before the install: they must outlive the uninstall.
reg add "$settings_key" /v Port /t REG_DWORD /d 1514 /f

# An install asked for a drive that does not exist fails and leaves nothing, where NSIS alone
# would quietly install into Program Files.
seconds=$SECONDS
[[ ! -e $WINEPREFIX/dosdevices/q: ]] || fail "the prefix has a drive Q:"
install_fails "$dir" /S '/D=Q:\Quillmere'
[[ ! -e "$WINEPREFIX/drive_c/Program Files/Morvant" ]] && ! shortcut_exists && [[ ! -s $rules ]] &&
  [[ -z $(reg_query "$uninstall_key" DisplayName) ]] || fail "the failed first install left something"
failure_seconds=$((SECONDS - seconds))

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
for field in 'dir=in' 'action=allow' 'protocol=UDP' 'program=C:\Program Files\Morvant\Quillmere\Quillmere.exe'; do
  grep -qxF "$field" <<<"$(firewall_rule)" || { cat "$rules" >&2 || true; fail "the firewall rule lacks $field"; }
done

# The installed program starts and shows its window; a second copy too.
start_installed 'C:\Program Files\Morvant\Quillmere'
window_titled "$QUILLMERE_WINDOW_TITLE" >/dev/null || fail "the installed program shows no window"
start_installed 'C:\Program Files\Morvant\Quillmere'
wait_until 300 eval '[[ $(visible_windows "$QUILLMERE_WINDOW_TITLE" | wc -l) -ge 2 ]]' ||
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
[[ $(rule_count) == 0 ]] || { cat "$rules" >&2; fail "the uninstall left the firewall rule"; }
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
wid=$(window_titled "$QUILLMERE_WINDOW_TITLE") || fail "the program shows no window"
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

# An install into another folder is a move. The first install runs, and an administrator has
# limited its rule to one network.
wine "$setup" /S </dev/null >>"$work/wine.log" 2>&1 || fail "the install before the move failed"
sed -i "s/\r\$//; s/^$rule_name|.*/&|remoteip=10.0.0.0\/8/" "$rules"
start_installed 'C:\Program Files\Morvant\Quillmere'
window_titled "$QUILLMERE_WINDOW_TITLE" >/dev/null || fail "the program before the move shows no window"
moved="$WINEPREFIX/drive_c/Apps/Quillmere"
wine "$setup" /S '/D=C:\Apps\Quillmere' </dev/null >>"$work/wine.log" 2>&1 || fail "the install into C:\Apps failed"
wait_until 50 eval '! running' || fail "the copy running from the old folder was not closed"
[[ -f $moved/Quillmere.exe && -f $moved/Uninstall.exe && -f $moved/ThirdPartyNotices.txt ]] ||
  fail "the program is not in the new folder"
[[ ! -e $dir ]] || { ls -la "$dir" >&2; fail "the old folder stayed: two installs"; }
[[ ! -e "$WINEPREFIX/drive_c/Program Files/Morvant" ]] || fail "the old install's maker's folder stayed"
for value in 'InstallLocation +REG_SZ +C:\\Apps\\Quillmere$' \
             'UninstallString +REG_SZ +"C:\\Apps\\Quillmere\\Uninstall.exe"$'; do
  name=${value%% *}
  reg_query "$uninstall_key" "$name" | grep -qE "^ +$value" ||
    { reg_query "$uninstall_key" "$name" >&2; fail "after the move, uninstall entry: $name"; }
done
[[ -z $(reg_query "$uninstall_key" MadeFolder) ]] || fail "the entry keeps the old install's maker's folder"
for f in "${shortcuts[@]}"; do
  [[ -f $f ]] || continue
  # A shell link keeps its target as UTF-16 and, in older fields, in the ANSI code page.
  link_text=$(strings -a "$f"; strings -a -el "$f")
  grep -qixF 'C:\Apps\Quillmere\Quillmere.exe' <<<"$link_text" ||
    { echo "$link_text" >&2; fail "the Start-menu shortcut does not point at the moved program"; }
done
[[ $(rule_count) == 1 ]] || { cat "$rules" >&2; fail "not exactly one firewall rule after the move"; }
grep -qxF 'program=C:\Apps\Quillmere\Quillmere.exe' <<<"$(firewall_rule)" ||
  { cat "$rules" >&2; fail "the firewall rule does not name the moved program"; }
grep -qxF 'remoteip=10.0.0.0/8' <<<"$(firewall_rule)" || { cat "$rules" >&2; fail "the administrator's edit of the rule was lost"; }
# An uninstaller left behind in a former folder removes its own files, not the entry, the
# rule or the shortcut of the install that is elsewhere.
mkdir -p "$dir"
cp "$moved/Uninstall.exe" "$dir/"
wine "$dir/Uninstall.exe" /S </dev/null >>"$work/wine.log" 2>&1 || fail "the stale uninstaller failed"
wait_until 100 eval '[[ ! -e "$dir/Uninstall.exe" ]]' || fail "the stale uninstaller did not run"
sleep 1
reg_query "$uninstall_key" InstallLocation | grep -qE 'REG_SZ +C:\\Apps\\Quillmere$' ||
  fail "a stale uninstaller removed the entry of the install elsewhere"
[[ $(rule_count) == 1 ]] || fail "a stale uninstaller removed the firewall rule"
shortcut_exists || fail "a stale uninstaller removed the shortcut"
# Installs that cannot be done leave the install there is as it was, and its program starts:
# a drive that does not exist; a folder where the notices must go, in a folder that holds a
# portable copy of the program (moved aside while the new files go in, then put back); an
# upgrade in place that finds a folder where a file must go.
seconds=$SECONDS
install_fails "$moved" /S '/D=Q:\Quillmere'
blocked="$WINEPREFIX/drive_c/Blocked"
mkdir -p "$blocked/ThirdPartyNotices.txt"
echo "a portable copy" >"$blocked/Quillmere.exe"
portable=$(stat -c '%i %s %Y' "$blocked/Quillmere.exe")
install_fails "$moved" /S '/D=C:\Blocked'
[[ $(ls -A "$blocked" | tr '\n' ' ') == "Quillmere.exe ThirdPartyNotices.txt " &&
   $(stat -c '%i %s %Y' "$blocked/Quillmere.exe") == "$portable" ]] ||
  { ls -la "$blocked" >&2; fail "the failed install did not leave C:\Blocked as it was"; }
# In place: a folder where the uninstaller goes; the three files placed before it come back.
mv "$moved/Uninstall.exe" "$work/"
mkdir "$moved/Uninstall.exe"
install_fails "$moved" /S
rmdir "$moved/Uninstall.exe"
mv "$work/Uninstall.exe" "$moved/"
start_installed 'C:\Apps\Quillmere'
window_titled "$QUILLMERE_WINDOW_TITLE" >/dev/null || fail "after the failed installs, the installed program shows no window"
failure_seconds=$((failure_seconds + SECONDS - seconds))
echo "windows-installer: the failed installs took $failure_seconds s"

wine "$moved/Uninstall.exe" /S </dev/null >>"$work/wine.log" 2>&1 || fail "the uninstall after the move failed"
wait_until 100 gone "$moved" || fail "the uninstall after the move left files, shortcut or entry"
[[ $(rule_count) == 0 ]] || { cat "$rules" >&2; fail "the uninstall after the move left the firewall rule"; }
echo "windows-installer: installed, started twice, replaced while running, uninstall refused while a copy stayed, uninstalled; an upgrade went to the custom folder; an install elsewhere moved it (one install left, its rule pointed at the new program with the administrator's edit kept); installs that could not be done exited with 4 and changed nothing; settings kept"

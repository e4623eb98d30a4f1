#!/usr/bin/env bash
# The Windows installer under Wine, as an administrator deploys it: a silent install puts
# the program, its Start-menu entry and its uninstall entry in place; the installed program
# starts and shows its window; a silent install over it closes it and replaces it in place;
# the silent uninstall removes what was installed and keeps the user's settings.
# Usage: run-windows-installer.sh <Quillmere-x.yz-setup.exe> <version>
set -euo pipefail
setup=$(realpath "$1")
version=$2
source "$(dirname "$0")/wine-session.sh"

uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillmere'
settings_key='HKCU\Software\Morvant\Quillmere'
dir="$WINEPREFIX/drive_c/Program Files/Morvant/Quillmere"
# The common Start menu; Wine run as root may put it in the user's own instead.
shortcuts=("$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Quillmere.lnk"
           "$WINEPREFIX"/drive_c/users/*/"AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Quillmere.lnk")
shortcut_exists() { local f; for f in "${shortcuts[@]}"; do [[ -f $f ]] && return 0; done; return 1; }
running() { pgrep -f 'Quillmere\.exe' >/dev/null; }

# The user's own settings, from before the install: they must outlive the uninstall.
reg add "$settings_key" /v Port /t REG_DWORD /d 1514 /f

wine "$setup" /S </dev/null >>"$work/wine.log" 2>&1 || fail "the silent install failed"
[[ -f $dir/Quillmere.exe && -f $dir/License.txt && -f $dir/Uninstall.exe ]] ||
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

# The installed program starts and shows its window.
wine "C:\\Program Files\\Morvant\\Quillmere\\Quillmere.exe" </dev/null >>"$work/wine.log" 2>&1 &
window_titled "Morvant Quillmere" >/dev/null || fail "the installed program shows no window"

# Installing again while it runs: it is asked to close, then its file is replaced.
touch -d '2000-01-01' "$dir/Quillmere.exe"
wine "$setup" /S </dev/null >>"$work/wine.log" 2>&1 || fail "the install over a running program failed"
wait_until 50 eval '! running' || fail "the running program was not closed"
[[ $(stat -c %Y "$dir/Quillmere.exe") -gt $(date -d '2001-01-01' +%s) ]] ||
  fail "the program was not replaced"

wine "$dir/Uninstall.exe" /S </dev/null >>"$work/wine.log" 2>&1 || fail "the silent uninstall failed"
# The uninstaller copies itself to a temporary folder and finishes from there.
gone() { [[ ! -e $dir ]] && ! shortcut_exists && [[ -z $(reg_query "$uninstall_key" DisplayName) ]]; }
wait_until 100 gone || { ls -la "$dir" >&2 || true; fail "the uninstall left files, shortcut or entry"; }
[[ ! -e "$WINEPREFIX/drive_c/Program Files/Morvant" ]] || fail "the empty maker's folder stayed"
reg_query "$settings_key" Port | grep -qiE "REG_DWORD +0x5ea$" || fail "the user's settings were removed"
echo "windows-installer: installed, started, replaced while running, uninstalled; settings kept"

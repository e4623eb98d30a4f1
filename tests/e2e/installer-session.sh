# Sourced by the installer tests after $setup, $version and $standin are set: a Wine session
# (scripts/session/wine-session.sh) with a firewall stand-in in place of netsh (Wine's keeps
# no rules: FirewallStandin.cpp keeps them in a file) and these helpers:
#   firewall_rule, rule_count    the rule's fields, one a line; how many rules of its name
#   shortcut_exists, running, copies, start_installed WINDOWS-FOLDER
#   install_state UNIX-FOLDER    what a failed install must leave as it was
#   install_fails UNIX-FOLDER SETUP-ARGS...  the setup exits with 4 and changes nothing
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/session/wine-session.sh"

cp "$standin" "$WINEPREFIX/drive_c/windows/system32/netsh.exe"
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;netsh.exe=n"
rules=$work/firewall-rules.txt
export QUILLMERE_FIREWALL_RULES="Z:${rules//\//\\}"
rule_name="Quillmere (syslog, UDP in)"
# The rule's fields, one a line, or nothing when there is no rule of that name.
firewall_rule() { grep -F "$rule_name|" "$rules" 2>/dev/null | tr -d '\r' | tr '|' '\n' | tail -n +2 || true; }
rule_count() { grep -cF "$rule_name|" "$rules" 2>/dev/null || true; }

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
    tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$pid"
  done
  return 0
}
running() { [[ -n $(our_copies) ]]; }
copies() { our_copies | wc -l; }
start_installed() {  # Windows folder
  wine "$1\\Quillmere.exe" </dev/null >>"$work/wine.log" 2>&1 &
}
# What a failed install must leave as it was: the files in the Unix folder $1 (names, inodes,
# sizes, modification times: a file written anew differs; one moved aside and back keeps them),
# the uninstall entry, the shortcuts and the firewall rules.
install_state() {
  local f
  (cd "$1" 2>/dev/null && find . -type d -printf '%p/\n' -o -printf '%p %i %s %T@\n' | sort) || true
  wine reg query "$uninstall_key" </dev/null 2>/dev/null | tr -d '\r' || true
  for f in "${shortcuts[@]}"; do [[ -f $f ]] && stat -c '%n %i %s %Y %Z' "$f"; done
  cat "$rules" 2>/dev/null || true
}
# An install that must fail with exit code 4 and change nothing of what install_state "$1" shows.
install_fails() {  # Unix folder of the install there is, setup arguments...
  local before status=0
  before=$(install_state "$1")
  wine "$setup" "${@:2}" </dev/null >>"$work/wine.log" 2>&1 || status=$?
  [[ $status -eq 4 ]] || fail "setup ${*:2} exited with $status, not 4"
  [[ $(install_state "$1") == "$before" ]] ||
    { diff <(echo "$before") <(install_state "$1") >&2 || true; fail "the failed setup ${*:2} changed what was installed"; }
}

# Sourced by the Windows test, build and benchmark scripts: a Wine prefix of our own.
#   start_wine_prefix DIR LOG  makes a fresh prefix in DIR, exports WINEPREFIX and Wine's quiet
#                              settings and starts the prefix's server, which outlives Wine's
#                              programs; Wine writes to LOG. Status 1 when Wine failed.
#   stop_wine_prefix           ends the server of the prefix start_wine_prefix made, and Wine's
#                              helper processes with it; any other prefix (the user's own
#                              WINEPREFIX, say) is left alone
#   wine_dialog_font [RUNNER...]  DejaVu Sans in place of Wine's own dialog font, whose glyphs
#                              come back far too tall and draw line edits empty; RUNNER runs
#                              wine (e.g. as another user)
#   wine_server_pid            the prefix's server (each prefix has its own)
#   reg_query KEY VALUE        a registry value as reg.exe prints it ("    Name    REG_TYPE
#                              data"), or nothing
start_wine_prefix() {
  own_wine_prefix=$1
  # No offers to install Mono or Gecko, no menu entries, no chatter.
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
  mkdir -p "$WINEPREFIX"
  # The persistent server keeps each program's start fast; it must run before wineboot starts one.
  wineserver -p >"$2" 2>&1 </dev/null &&
    wineboot -i >>"$2" 2>&1 </dev/null &&
    wine_dialog_font >>"$2" 2>&1
}
stop_wine_prefix() {
  [[ -n ${own_wine_prefix:-} && ${WINEPREFIX:-} == "$own_wine_prefix" ]] || return 0
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
}
wine_dialog_font() {
  local font
  for font in "MS Shell Dlg" "MS Shell Dlg 2"; do
    "$@" wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
      /v "$font" /d "DejaVu Sans" /f </dev/null || return 1
  done
}
wine_server_pid() {
  local p
  for p in $(pgrep -x 'wineserver(64)?'); do
    grep -qzxF "WINEPREFIX=$WINEPREFIX" "/proc/$p/environ" 2>/dev/null && { echo "$p"; return 0; }
  done
  return 1
}
reg_query() {
  wine reg query "$1" /v "$2" 2>/dev/null </dev/null | tr -d '\r' | grep -E "^ +$2 " || true
}

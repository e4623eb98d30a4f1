#!/usr/bin/env bash
# Windows' look under Wine, set in the prefix as Windows keeps it: display scaling at 125, 150
# and 200 % (HKCU\Control Panel\Desktop, LogPixels 120, 144, 192) and the dark app mode
# (Themes\Personalize, AppsUseLightTheme 0). At each, the widget tests that measure the
# windows' fit and contrast run again, and the real Quillmere.exe opens inside the screen,
# is started from the keyboard, takes datagrams and shows a selection; with a folder given,
# its screenshots go there.
# Usage: run-windows-look.sh <Quillmere.exe> <window_tests.exe> [screenshot-folder]
set -euo pipefail
program=$(realpath "$1")
tests=$(realpath "$2")
shots=${3:+$(realpath "$3")}
export XVFB_SCREEN=1920x1080x24
source "$(dirname "$0")/../../scripts/session/wine-session.sh"

desktop='HKCU\Control Panel\Desktop'
personalize='HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize'
screen_w=${XVFB_SCREEN%%x*}
screen_h=${XVFB_SCREEN#*x}
screen_h=${screen_h%%x*}

# The window tests of fit and look, in this prefix's settings.
widget_tests() {  # what (for messages)
  local out
  if ! out=$(wine "$tests" --gtest_filter='WindowFitTest.*:AppearanceTest.WindowInTheSystemsLookIsReadable' 2>&1 </dev/null); then
    tr -d '\r' <<<"$out" >&2
    fail "the window tests failed $1"
  fi
  tr -d '\r' <<<"$out" | grep -E '^  ' || true
}

# The real program: it opens inside the screen; Tab, Space start it; three datagrams; Tab to
# the list, the first two rows selected. Prints the window's outer width.
show_program() {  # what screenshot-name
  local port wid geometry WIDTH HEIGHT X Y
  port=$(free_udp_port) || fail "no free port"
  reg add 'HKCU\Software\Morvant\Quillmere' /v Port /t REG_DWORD /d "$port" /f
  wine "$program" >"$work/app.log" 2>&1 </dev/null &
  app_pid=$!
  wid=$(window_titled "$QUILLMERE_WINDOW_TITLE") || fail "the window did not appear $1"
  sleep 1
  geometry=$(xdotool getwindowgeometry --shell "$wid")
  eval "$geometry"
  (( X >= 0 && Y >= 0 && X + WIDTH <= screen_w && Y + HEIGHT <= screen_h )) ||
    fail "the window ($WIDTH x $HEIGHT at $X,$Y) leaves the $screen_w x $screen_h screen $1"
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  xdotool key --delay 80 Tab space
  wait_until 50 listening "$port" || fail "Tab, Space did not start the collector $1"
  for m in "<34>Oct 11 22:14:15 mymachine su: 'su root' failed for guest on /dev/pts/8" \
           "<13>Feb  5 17:32:18 10.0.0.99 Use the BFG!" "<14>Dec  1 08:00:00 router1 link up on port 3"; do
    printf '%s' "$m" >"/dev/udp/127.0.0.1/$port"
    sleep 0.05
  done
  sleep 0.5
  xdotool key --delay 80 Tab Home shift+Down
  sleep 0.5
  if [[ -n $shots && -n $2 ]]; then import -window "$wid" "$shots/$2"; fi
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  wait_until 50 no_window_titled "$QUILLMERE_WINDOW_TITLE" || fail "the program did not end $1"
  echo "$WIDTH"
}

base=$(show_program "at 100 %" windows-main-window.png)
for dpi in 120 144 192; do
  percent=$((dpi * 100 / 96))
  reg add "$desktop" /v LogPixels /t REG_DWORD /d "$dpi" /f
  widget_tests "at $percent %"
  shot=
  [[ $dpi -eq 144 ]] && shot=windows-main-window-150.png
  width=$(show_program "at $percent %" "$shot")
  # The window grows with the scale (the columns' widths follow the font).
  (( width * 100 >= base * percent * 9 / 10 )) ||
    fail "at $percent % the window is $width wide, at 100 % $base: it did not grow with the scale"
  echo "windows-look: $percent %: widget tests passed, window $width wide (100 %: $base)"
done

reg add "$desktop" /v LogPixels /t REG_DWORD /d 96 /f
reg add "$personalize" /v AppsUseLightTheme /t REG_DWORD /d 0 /f
export QUILLMERE_EXPECT_DARK=1
widget_tests "in dark mode"
show_program "in dark mode" windows-main-window-dark.png >/dev/null
echo "windows-look: dark mode: widget tests passed in Qt's dark palette with the Fusion style"

#!/usr/bin/env bash
# Builds Quillmere for 64-bit Windows with mingw-w64 (the program against a static Qt for
# Windows, which is built first when missing, and the tests) and runs the tests under Wine
# in a fresh Wine prefix that is removed afterwards: the core's without a display, the
# widget tests in an X server of their own, and the real program in an X server and a
# prefix of its own (tests/e2e/run-windows-app.sh).
# Usage: scripts/test-windows.sh [extra ctest arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/session/x-display.sh
source scripts/session/wine-prefix.sh
start=$SECONDS
dir=${WINDOWS_BUILD_DIR:-build-win}

scripts/install-deps.sh --windows

# The core's tests are console programs: no display, no Wine chatter, and no offer to install Mono or
# Gecko or to make menu entries while the prefix is made.
unset DISPLAY
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-wine.XXXXXX")
export WINEPREFIX
wine_log="$WINEPREFIX.log"

# Root passes every file mode, so Wine run as root ignores read-only attributes; run it
# as an ordinary user instead, as Windows users run the program (see scripts/wine-run.sh).
# That user must be able to read the tree and what the build writes into it.
as_wine_user=()
if [[ $(id -u) -eq 0 ]]; then
  wine_user=nobody
  drop=(setpriv --reuid="$wine_user" --regid="$(id -g "$wine_user")" --clear-groups
        env HOME="$WINEPREFIX")
  if (( (8#$(umask) & 8#005) == 0 )) && "${drop[@]}" test -r "$PWD/CMakeLists.txt"; then
    export QUILLMERE_WINE_USER=$wine_user
    chown "$wine_user:$(id -g "$wine_user")" "$WINEPREFIX"
    as_wine_user=("${drop[@]}")
  else
    echo "note: '$wine_user' cannot read $PWD; Wine runs as root, which ignores read-only files" >&2
  fi
fi

cleanup() {
  local status=$?
  # Only the server of our own prefix; it ends Wine's helper processes with it.
  "${as_wine_user[@]}" wineserver -k >/dev/null 2>&1 || true
  "${as_wine_user[@]}" wineserver -w >/dev/null 2>&1 || true
  stop_own_display
  rm -rf "$WINEPREFIX" "$wine_log" "$WINEPREFIX.xvfb.log"
  echo "=== Windows build and tests: $((SECONDS - start)) s ==="
  exit "$status"
}
trap cleanup EXIT

echo "=== $dir (x86_64-w64-mingw32, tests under Wine) ==="
# Wine's background processes would keep a pipe on our output open: they write to a file.
# The persistent server keeps each test start fast; it must run before wineboot starts one.
# The prefix is made while the build runs.
"${as_wine_user[@]}" wineserver -p >>"$wine_log" 2>&1 </dev/null
"${as_wine_user[@]}" wineboot -i >>"$wine_log" 2>&1 </dev/null &
wineboot_pid=$!

# Signed with a throw-away certificate, as a release is with its own: the tests check the
# signatures and install the signed installer.
signing=$(realpath -m "$dir/test-signing")
tests/release/make-test-certificate.sh "$signing"
QUILLMERE_SIGN_PKCS12=$signing/certificate.p12 QUILLMERE_SIGN_PASSWORD=$(cat "$signing/password") \
  scripts/build-windows.sh "$dir" -DQUILLMERE_TEST_CERTIFICATE="$signing/certificate.pem" >/dev/null

if ! wait "$wineboot_pid"; then
  cat "$wine_log" >&2
  echo "wineboot could not prepare the prefix $WINEPREFIX" >&2
  exit 1
fi
wine_dialog_font "${as_wine_user[@]}" >>"$wine_log" 2>&1

# The widget tests' X server (scripts/wine-run.sh gives it to them).
start_own_display "$WINEPREFIX.xvfb.log"
[[ -n ${xvfb_pid:-} ]] || { echo "no X server for the widget tests" >&2; exit 1; }
export QUILLMERE_WINE_DISPLAY=$DISPLAY
unset DISPLAY
ctest --test-dir "$dir" --output-on-failure -j 2 "$@"

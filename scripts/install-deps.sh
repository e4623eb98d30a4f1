#!/usr/bin/env bash
# Installs what building and testing Quillmere needs on Debian 12: packages and the one locale
# a test needs. Idempotent: when everything is present it does nothing (and needs no network).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev googletest
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 libgl-dev
  xvfb xauth xdotool x11-utils xclip imagemagick fonts-dejavu-core
  desktop-file-utils appstream libcap2-bin lintian devscripts diffoscope-minimal
  at-spi2-core python3-pyatspi dbus-daemon
  clang libclang-rt-14-dev llvm clang-tidy
  locales
)
# Extra groups for the test command: the Windows cross build, its installer, and Wine.
if [[ "${1:-}" == "--windows" ]]; then
  packages+=(g++-mingw-w64-x86-64-posix wine wine64 nsis python3
            osslsigncode openssl)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi

if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The receive time's test follows LC_TIME into a locale whose month names are not English.
# locale-gen builds the locales that /etc/locale.gen lists, so the locale is listed there.
test_locale=de_DE.UTF-8
if ! locale -a 2>/dev/null | grep -qixF "${test_locale/UTF-8/utf8}"; then
  echo "Generating the locale $test_locale"
  if grep -qE "^# *$test_locale UTF-8\$" /etc/locale.gen; then
    $sudo sed -i -E "s/^# *($test_locale UTF-8)\$/\1/" /etc/locale.gen
  elif ! grep -qE "^$test_locale UTF-8\$" /etc/locale.gen; then
    echo "$test_locale UTF-8" | $sudo tee -a /etc/locale.gen >/dev/null
  fi
  $sudo locale-gen >/dev/null
fi

#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the program needs.
# Safe to run again: packages already present are skipped quickly.
set -euo pipefail

pacotes=(
  # build
  build-essential cmake ninja-build pkg-config git ca-certificates ccache
  # the sources' layout, checked by scripts/formato.sh
  clang-format
  # core library
  libcurl4-openssl-dev nlohmann-json3-dev libicu-dev libsodium-dev libbrotli-dev
  # desktop program and shell; gdbus-codegen makes the tray's D-Bus skeletons
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libsecret-1-dev libx11-dev libxtst-dev
  libglib2.0-dev-bin
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  clang-16 libclang-rt-16-dev
  xvfb xauth dbus-x11 dbus-daemon gnome-keyring libsecret-tools xdotool x11-utils
  imagemagick x11-apps curl jq
  # the end-to-end tests read the focused field through the clipboard
  xclip
  # the accessibility bus and the library that reads it, for the screen reader's test
  at-spi2-core libatspi2.0-dev
  # xrandr: a test changes the virtual display's resolution
  x11-xserver-utils
  openbox metacity
  # an XEmbed tray for the fallback tray icon; gdbus to click the tray item
  trayer libglib2.0-bin
  # update signatures made by the tests, and the desktop entry's check
  minisign desktop-file-utils
  # page tests: node's test runner drives the system's browser
  chromium
)

# Node and npm may come from another source than Debian's own packages: only
# a machine without them gets Debian's.
command -v node >/dev/null 2>&1 || pacotes+=(nodejs)
command -v npm >/dev/null 2>&1 || pacotes+=(npm)

falta=()
for p in "${pacotes[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || falta+=("$p")
done
[ ${#falta[@]} -eq 0 ] && exit 0

sudo_=""
[ "$(id -u)" -ne 0 ] && sudo_="sudo"
export DEBIAN_FRONTEND=noninteractive
# A fresh machine has no package lists yet; refresh them only when something is missing.
$sudo_ apt-get update -qq
$sudo_ apt-get install -y -qq --no-install-recommends "${falta[@]}" >/dev/null

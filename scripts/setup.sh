#!/usr/bin/env bash
# Installs everything the build, the program under Wine and the tests need.
# Safe to run again: it only installs what is missing.
set -euo pipefail

pkgs=(cmake g++ make ninja-build pkg-config python3
      libgtest-dev libgmock-dev libssl-dev zlib1g-dev
      mingw-w64 g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev
      wine wine64 fonts-wine xvfb xdotool imagemagick x11-utils locales openssl curl
      clang libclang-rt-14-dev ccache nsis osslsigncode zip
      qt6-base-dev libx11-dev libxtst-dev libxkbcommon-dev dpkg-dev x11-xkb-utils qt6-wayland
      qt6-base-private-dev libwayland-dev wayland-protocols
      qt6-translations-l10n
      lintian man-db groff-base
      fuse3 libfuse3-dev libevdev-dev
      openbox
      dunst trayer libnotify-bin dbus-x11 haskell-status-notifier-item-utils haskell-gtk-sni-tray-utils
      sway grim waybar wtype fonts-dejavu-core libglib2.0-bin
      nodejs)

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Wine only gives the ANSI code page 1251 when the Russian glibc locale exists.
if ! locale -a 2>/dev/null | grep -qi '^ru_RU.utf8$'; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
fi

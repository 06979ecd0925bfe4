#!/usr/bin/env bash
# Creates a Wine prefix once (about 16 s and 700 MB). Running it again on a
# finished prefix does nothing.
#   scripts/wine-prefix.sh DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
dir="${1:?usage: wine-prefix.sh DIR}"
. "$here/wine-env.sh"
export WINEPREFIX="$(mkdir -p "$dir" && cd "$dir" && pwd)"

# The mark is written last, so a prefix whose creation was cut short is made
# again rather than used half-built.
mark="$WINEPREFIX/.zemro2-prefix-ready"
[ -f "$mark" ] && exit 0

# Keep this quiet and off any X display: wineboot needs none.
env -u DISPLAY wine wineboot -u >/dev/null 2>&1 || true
# A bare X server (Xvfb) has no window manager to draw frames and captions:
# let Wine draw them itself, so that screenshots show the windows whole.
env -u DISPLAY wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
wineserver -w
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "wine-prefix: wineboot did not create $WINEPREFIX" >&2
  exit 1
fi
# Debian's Wine ships Tahoma, MS Sans Serif and Marlett (the caption
# buttons) in fonts-wine but does not find them from a new prefix; without
# them labels come out in a wider font and caption buttons as letters.
if [ -d /usr/share/wine/fonts ]; then
  mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
  cp -n /usr/share/wine/fonts/*.ttf /usr/share/wine/fonts/*.fon "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
fi
touch "$mark"

#!/usr/bin/env bash
# Builds ZEMRO2 and starts it, on a fresh Debian machine too:
#   scripts/run.sh          the Linux program zemro2 (key map in ~/.config/zemro2/)
#   scripts/run.sh --wine   ZEMRO2.exe under Wine, run from build/run/, where it
#                           keeps its ZEMRO2.ini
# Without an X display the program starts on a virtual one.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
wine=0
[ "${1:-}" = "--wine" ] && wine=1

scripts/setup.sh
if [ $wine = 1 ]; then
  scripts/build.sh win
  mkdir -p build/run
  cp build/win/ZEMRO2.exe build/run/ZEMRO2.exe
  . scripts/wine-env.sh
else
  scripts/build.sh native -DZEMRO2_BACKEND=x11
fi

if [ -z "${DISPLAY:-}" ]; then
  # A virtual display of our own, on the first number that no X server
  # holds (another program's display is left alone).
  n=77
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  export DISPLAY=":$n"
  Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  for _ in $(seq 100); do xdpyinfo -display "$DISPLAY" >/dev/null 2>&1 && break; sleep 0.1; done
  xdpyinfo -display "$DISPLAY" >/dev/null 2>&1 || { echo "run: Xvfb did not start on $DISPLAY" >&2; exit 1; }
  echo "No X display: ZEMRO2 runs on the virtual display $DISPLAY."
  echo "See it with:   DISPLAY=$DISPLAY import -window root zemro2.png"
  echo "Press a remote button with:   DISPLAY=$DISPLAY xdotool key ctrl+alt+shift+a"
  if [ $wine = 1 ]; then
    # A wineserver of this prefix left from an earlier run stays bound to the
    # display it began with, and a program on the new display would get no
    # tray: end it.
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
  else
    # A tray for the icon to show in.
    trayer --edge top --align right --widthtype pixel --width 80 --height 24 >/dev/null 2>&1 &
  fi
fi
if [ $wine = 0 ]; then
  echo "Starting $root/build/native/zemro2 (its key map is ${XDG_CONFIG_HOME:-$HOME/.config}/zemro2/ZEMRO2.ini)."
  exec "$root/build/native/zemro2"
fi
scripts/wine-prefix.sh "$WINEPREFIX"
echo "Starting $root/build/run/ZEMRO2.exe (the tray icon appears in Wine's system tray)."
exec wine "$root/build/run/ZEMRO2.exe"

#!/usr/bin/env bash
# Builds ZEMRO2.exe and starts it under Wine, on a fresh Debian machine too.
# The program runs from build/run/, where it keeps its ZEMRO2.ini.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/setup.sh
scripts/build.sh win

mkdir -p build/run
cp build/win/ZEMRO2.exe build/run/ZEMRO2.exe

. scripts/wine-env.sh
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
  # A wineserver of this prefix left from an earlier run stays bound to the
  # display it began with, and a program on the new display would get no
  # tray: end it.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
fi
scripts/wine-prefix.sh "$WINEPREFIX"
echo "Starting $root/build/run/ZEMRO2.exe (the tray icon appears in Wine's system tray)."
exec wine "$root/build/run/ZEMRO2.exe"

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
  export DISPLAY=:77
  if ! xdpyinfo -display "$DISPLAY" >/dev/null 2>&1; then
    Xvfb "$DISPLAY" -screen 0 1024x768x24 >/dev/null 2>&1 &
    for _ in $(seq 50); do xdpyinfo -display "$DISPLAY" >/dev/null 2>&1 && break; sleep 0.1; done
  fi
  echo "No X display: ZEMRO2 runs on the virtual display $DISPLAY."
  echo "See it with:   DISPLAY=$DISPLAY import -window root zemro2.png"
  echo "Press a remote button with:   DISPLAY=$DISPLAY xdotool key ctrl+alt+shift+a"
fi
scripts/wine-prefix.sh "$WINEPREFIX"
echo "Starting $root/build/run/ZEMRO2.exe (the tray icon appears in Wine's system tray)."
exec wine "$root/build/run/ZEMRO2.exe"

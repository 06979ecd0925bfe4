#!/usr/bin/env bash
# Builds what the benchmarks need, runs them all and prints one table of
# figures; the table, with the date and the machine's core count, also goes
# to docs/benchmarks.md. Benchmarks print and never fail on a figure.
#   scripts/bench.sh [--quick] [NAME...]
# --quick: fewer presses and a shorter idle. NAMEs (ini profile crc http e2e
# x11 editor evdev standin) run those alone; the others keep their figures in
# the page.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

presses=1000 idle=60 latency=50 runs=10
if [ "${1:-}" = "--quick" ]; then presses=200 idle=20 latency=50 runs=3; shift; fi
only=" $* "
wants() { [ "$only" = "  " ] || [[ "$only" == *" $1 "* ]]; }

scripts/setup.sh
scripts/build.sh build/native -DZEMRO2_BACKEND=x11 >/dev/null
# The Windows program for an update server on the loopback, which the
# hostile server of the memory benchmark plays (it serves 127.0.0.1:80).
scripts/build.sh build/win-loopback -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DZEMRO2_UPDATE_HOST=127.0.0.1 >/dev/null
out=build/bench
rm -rf "$out" && mkdir -p "$out"
export ZEMRO2_E2E_PREFIX="$root/build/bench-prefix"
if wants profile || wants e2e; then
  scripts/build.sh win >/dev/null
  scripts/wine-prefix.sh "$ZEMRO2_E2E_PREFIX"
fi

run() {  # name command...
  local name=$1; shift
  wants "$name" || return 0
  echo "== $name" >&2
  "$@" >"$out/$name.txt" 2>&1 || echo "(exit status $?)" >>"$out/$name.txt"
}
run ini build/native/ini_bench
run profile env WINEPREFIX="$ZEMRO2_E2E_PREFIX" bash -c '. scripts/wine-env.sh 2>/dev/null; wine build/win/profile_bench.exe'
run crc build/native/crc_bench
run http bash bench/http_bench.sh build/native
run e2e python3 bench/e2e_bench.py --winbuild build/win --presses "$latency" --idle "$idle" \
  --footprint-presses "$presses" --loopback-winbuild build/win-loopback

# The desktop program, where the native build has it.
if [ -x build/native/zemro2 ]; then
  run x11 python3 bench/x11_bench.py --build build/native --presses "$latency" --idle "$idle" \
    --footprint-presses "$presses"
fi

# The key map editor on both builds, each beside an empty window program
# of its toolkit.
editor_builds=()
if wants editor; then
  scripts/build.sh win >/dev/null
  scripts/wine-prefix.sh "$ZEMRO2_E2E_PREFIX"
  editor_builds=(--winbuild build/win)
  [ -x build/native/zemro2 ] && editor_builds+=(--build build/native)
fi
run editor python3 bench/editor_bench.py "${editor_builds[@]}" --runs "$runs"

# The input-device stand-in that the device backend's tests run on (root),
# and the program at the device level on it.
if [ -x build/native/evdev-standin ]; then
  run evdev python3 bench/evdev_bench.py --build build/native --presses "$latency" --idle "$idle" \
    --footprint-presses "$presses"
  run standin python3 tests/standin/test_standin.py --bench "$presses" build/native
fi

python3 bench/report.py "$out" docs/benchmarks.md

#!/usr/bin/env bash
# Builds the native tests with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs them. Any report fails the run. The Linux desktop program is
# built too, so that its input backends' unit tests (test_x11, test_evdev,
# label native) run with the rest.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${SANITIZE_BUILD_DIR:-build/sanitize}
scripts/build.sh "$dir" -DZEMRO2_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEMRO2_BACKEND=x11 >/dev/null
for area in x11 evdev; do
  if ! ctest --test-dir "$dir" -N -L native -R "^$area\\." | grep -q "Total Tests: [1-9]"; then
    echo "sanitize.sh: the $area unit tests are missing from $dir" >&2
    exit 1
  fi
done
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$dir" -L native --output-on-failure -j"${BUILD_JOBS:-2}"

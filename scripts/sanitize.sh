#!/usr/bin/env bash
# Builds the native tests with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs them. Any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${SANITIZE_BUILD_DIR:-build/sanitize}
scripts/build.sh "$dir" -DZEMRO2_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$dir" -L native --output-on-failure -j2

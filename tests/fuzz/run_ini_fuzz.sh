#!/usr/bin/env bash
# Builds the profile engine's fuzz target with clang (libFuzzer, ASan,
# UBSan) and runs it for a bounded time on the seed corpus.
#   tests/fuzz/run_ini_fuzz.sh [SECONDS]     (default 30)
# FUZZ_BUILD_DIR chooses the build folder (default build/fuzz-ini). New
# inputs that the run finds go to its corpus folder, not to the seeds.
set -euo pipefail
seconds="${1:-30}"
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="${FUZZ_BUILD_DIR:-$root/build/fuzz-ini}"
mkdir -p "$out/corpus"

clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root" \
  "$root/tests/fuzz/ini_fuzz.cpp" \
  "$root"/lib/ini/*.cpp \
  "$root"/lib/codepage/*.cpp \
  "$root/keys/KeyMap.cpp" \
  "$root/platform/sim/SimFiles.cpp" \
  -o "$out/ini_fuzz"

# Any crash, hang, leak or sanitizer report ends the run with a non-zero
# status and leaves the input as crash-*/timeout-* in $out.
cd "$out"
./ini_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
  -dict="$root/tests/fuzz/ini.dict" -print_final_stats=1 \
  corpus "$root/tests/fuzz/corpus/ini"

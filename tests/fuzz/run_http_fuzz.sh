#!/usr/bin/env bash
# Builds the fuzz targets of the HTTP answer reader and of the version
# document with clang's libFuzzer, AddressSanitizer and UBSan, and runs each
# for SECONDS (default 60) on a copy of its corpus. Exits non-zero when a
# target finds a fault; the input that shows it is left in the build folder.
#
#   tests/fuzz/run_http_fuzz.sh [SECONDS]     (FUZZ_BUILD_DIR: default build/fuzz)
set -euo pipefail

seconds=${1:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${FUZZ_BUILD_DIR:-$root/build/fuzz}
mkdir -p "$out"
out=$(cd "$out" && pwd)

flags=(-std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$root")
clang++ "${flags[@]}" "$root/tests/fuzz/http_fuzz.cpp" "$root/lib/http/Answer.cpp" \
  "$root/lib/http/Url.cpp" -o "$out/http_fuzz"
clang++ "${flags[@]}" "$root/tests/fuzz/versiondoc_fuzz.cpp" "$root/update/VersionDoc.cpp" \
  -o "$out/versiondoc_fuzz"

. "$root/tests/fuzz/run_targets.sh"
run_fuzz_targets "$out" "$seconds" http "$root/tests/fuzz/corpus/http" versiondoc "$root/tests/fuzz/corpus/versiondoc"

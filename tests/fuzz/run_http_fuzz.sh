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

status=0
for target in http versiondoc; do
  corpus=$(mktemp -d)
  cp "$root/tests/fuzz/corpus/$target/"* "$corpus/"
  echo "== ${target}_fuzz for ${seconds} s"
  rc=0
  (cd "$out" && "./${target}_fuzz" -max_total_time="$seconds" -max_len=8192 -print_final_stats=1 \
    "$corpus" >"$out/${target}_fuzz.log" 2>&1) || rc=$?
  grep -E '^(stat::number_of_executed_units|stat::peak_rss|SUMMARY|artifact_prefix|Test unit written)' \
    "$out/${target}_fuzz.log" || true
  [ "$rc" -eq 0 ] || status=1
  rm -rf "$corpus"
done
if [ "$status" -eq 0 ]; then echo "no faults found"; else echo "faults found: see $out/*_fuzz.log"; fi
exit "$status"

# Runs built fuzz targets, each for a bounded time on a copy of its seeds,
# and prints a line of each one's figures. Sourced by the run_*_fuzz.sh
# scripts:
#   run_fuzz_targets OUT SECONDS NAME SEEDS [NAME SEEDS ...]
# OUT holds NAME_fuzz; SEEDS is a folder of seed inputs. Returns non-zero
# when a target found a fault; its log and the input that shows it stay in
# OUT.
run_fuzz_targets() {
  local out=$1 seconds=$2 status=0
  shift 2
  while [ $# -ge 2 ]; do
    local target=$1 seeds=$2 corpus rc=0
    shift 2
    corpus=$(mktemp -d)
    cp "$seeds"/* "$corpus/"
    echo "== ${target}_fuzz for ${seconds} s"
    (cd "$out" && "./${target}_fuzz" -max_total_time="$seconds" -max_len=8192 -print_final_stats=1 \
      "$corpus" >"$out/${target}_fuzz.log" 2>&1) || rc=$?
    grep -E '^(stat::number_of_executed_units|stat::peak_rss|SUMMARY|artifact_prefix|Test unit written)' \
      "$out/${target}_fuzz.log" || true
    [ "$rc" -eq 0 ] || status=1
    rm -rf "$corpus"
  done
  if [ "$status" -eq 0 ]; then echo "no faults found"; else echo "faults found: see $out/*_fuzz.log"; fi
  return "$status"
}

#!/usr/bin/env bash
# Downloads a 50 MB file from a loopback server with our HTTP client and with
# curl, in the same run, and prints both throughputs (median of RUNS runs),
# their ratio (the goal: at least 0.8 of curl) and our peak memory for a
# 5 MB and a 50 MB file, which must be about the same: bodies stream to the
# file. It prints only and always exits 0.
#
#   bench/http_bench.sh [BUILD_DIR]     (RUNS=5 by default)
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${RUNS:-5}

say() { echo "http_bench: $*"; }

if ! cmake --build "$build" --target http_bench -j2 >/dev/null 2>&1; then
  say "cannot build the target http_bench in $build; skipped"
  exit 0
fi
bin=$(find "$build" -type f -name http_bench -perm -u+x | head -n 1)
[ -n "$bin" ] || { say "http_bench not found in $build; skipped"; exit 0; }
command -v curl >/dev/null || { say "curl is missing; skipped"; exit 0; }

work=$(mktemp -d)
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www"
head -c $((50 * 1024 * 1024)) /dev/urandom >"$work/www/50mb.bin"
head -c $((5 * 1024 * 1024)) /dev/urandom >"$work/www/5mb.bin"

python3 -u "$root/tests/servers/scripted_server.py" --serve-dir "$work/www" --lifetime 600 >"$work/server.out" &
server=$!
port=""
for _ in $(seq 100); do
  port=$(awk '/^PORTS/ {print $2}' "$work/server.out")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { say "the loopback server did not start; skipped"; exit 0; }
base="http://127.0.0.1:$port"

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'; }

ours=()
theirs=()
rss50=()
for _ in $(seq "$runs"); do
  read -r secs bytes rss < <("$bin" "$base/50mb.bin" "$work/ours.bin") || true
  [ "${bytes:-0}" = $((50 * 1024 * 1024)) ] && ours+=("$secs") && rss50+=("$rss")
  secs=$(curl -s --http1.0 -o "$work/curl.bin" -w '%{time_total}' "$base/50mb.bin") && theirs+=("$secs")
done
same=no
cmp -s "$work/ours.bin" "$work/www/50mb.bin" && same=yes

rss5=()
for _ in $(seq "$runs"); do
  read -r _ bytes rss < <("$bin" "$base/5mb.bin" "$work/ours.bin") || true
  [ "${bytes:-0}" = $((5 * 1024 * 1024)) ] && rss5+=("$rss")
done

if [ ${#ours[@]} -eq 0 ] || [ ${#theirs[@]} -eq 0 ]; then
  say "no complete download (ours: ${#ours[@]}, curl: ${#theirs[@]})"
  exit 0
fi

ours_s=$(printf '%s\n' "${ours[@]}" | median)
curl_s=$(printf '%s\n' "${theirs[@]}" | median)
rss5_kb=$(printf '%s\n' "${rss5[@]:-0}" | median)
rss50_kb=$(printf '%s\n' "${rss50[@]}" | median)
awk -v o="$ours_s" -v c="$curl_s" -v r5="$rss5_kb" -v r50="$rss50_kb" -v n="$runs" -v same="$same" 'BEGIN {
  mb = 50
  printf "http_bench: 50 MB over loopback, median of %d runs\n", n
  printf "  ours   %8.1f MB/s  (%.3f s, file identical: %s)\n", mb / o, o, same
  printf "  curl   %8.1f MB/s  (%.3f s)\n", mb / c, c
  printf "  ratio  %8.2f       (goal >= 0.80 of curl)\n", c / o
  printf "  peak memory of ours: %d KB for 5 MB, %d KB for 50 MB (growth %d KB)\n", r5, r50, r50 - r5
}'
exit 0

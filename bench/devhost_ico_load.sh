#!/usr/bin/env bash
# Requests per second of "/ico" served by two builds of the development host,
# each with its own plug-in, on one demo machine, with 1 and with 64 keep-alive
# connections. The load is Debian's wrk; both sides run interleaved in one
# loop, the hosts pinned to two cores and wrk to two others. Prints every
# round, min and median of each side, and the ratios B over A.
#
#   bench/devhost_ico_load.sh BIN_A BIN_B
#       BIN_A, BIN_B: the bin folders of two Linux builds (titleshelf_devhost and
#       libTitleShelfBridge.so; BIN_B also tsb_make_demo_machine)
#   ROUNDS=7 SECONDS_PER_RUN=2 HOST_CORES=8,9 LOAD_CORES=12,13 ...
#
# Side B runs with --quiet; run it with BIN_A equal to BIN_B to see what the
# request log costs.
set -euo pipefail
if [ $# -ne 2 ]; then
  sed -n '2,14p' "$0" >&2
  exit 2
fi
bin_a=$(cd "$1" && pwd) bin_b=$(cd "$2" && pwd)
rounds=${ROUNDS:-7} seconds=${SECONDS_PER_RUN:-2}
host_cores=${HOST_CORES:-8,9} load_cores=${LOAD_CORES:-12,13}
command -v wrk >/dev/null || { echo "devhost_ico_load.sh: needs wrk (apt-get install wrk)" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

"$bin_b/tsb_make_demo_machine" "$work/machine" >/dev/null
export TSB_DRIVE_B=$work/machine/B TSB_DRIVE_E=$work/machine/E
declare -A port=([A]=0 [B]=0)
for side in A B; do
  bin=$bin_a flags=()
  if [ "$side" = B ]; then bin=$bin_b flags=(--quiet); fi
  # Each host in a folder of its own: the plug-in keeps its cache and log there.
  mkdir -p "$work/$side"
  cp "$bin/titleshelf_devhost" "$bin/libTitleShelfBridge.so" "$work/$side/"
  taskset -c "$host_cores" "$work/$side/titleshelf_devhost" --port 0 \
    --port-file "$work/$side/port" "${flags[@]}" >/dev/null 2>&1 &
  pids+=($!)
done
for side in A B; do
  for _ in $(seq 100); do [ -s "$work/$side/port" ] && break; sleep 0.1; done
  port[$side]=$(cat "$work/$side/port")
done

path='/TitleShelfBridge/ico?diskless=cloud&id=10001'
for side in A B; do
  # The first "/list" settles the kind; the first "/ico" fills the icon cache.
  curl -sf -o /dev/null "http://127.0.0.1:${port[$side]}/TitleShelfBridge/list"
  curl -sf -o "$work/ico-$side" "http://127.0.0.1:${port[$side]}$path"
done
cmp -s "$work/ico-A" "$work/ico-B" || { echo "devhost_ico_load.sh: the two hosts send different icons" >&2; exit 1; }
echo "/ico answer: $(stat -c %s "$work/ico-A") bytes from both"

declare -A results
for _ in $(seq "$rounds"); do
  for connections in 1 64; do
    threads=$([ "$connections" = 1 ] && echo 1 || echo 2)
    for side in A B; do
      rate=$(taskset -c "$load_cores" wrk -t"$threads" -c"$connections" -d"${seconds}s" \
        "http://127.0.0.1:${port[$side]}$path" | awk '/^Requests\/sec/ {print $2}')
      results[$side-$connections]+="$rate "
    done
  done
done

for connections in 1 64; do
  echo "A, $connections connection(s): ${results[A-$connections]}"
  echo "B, $connections connection(s): ${results[B-$connections]}"
  python3 - "${results[A-$connections]}" "${results[B-$connections]}" "$connections" <<'PY'
import statistics, sys
a = [float(x) for x in sys.argv[1].split()]
b = [float(x) for x in sys.argv[2].split()]
print(f"{sys.argv[3]} connection(s): A min {min(a):.0f} median {statistics.median(a):.0f} req/s, "
      f"B min {min(b):.0f} median {statistics.median(b):.0f} req/s; "
      f"B/A {min(b) / min(a):.1f} (minima) {statistics.median(b) / statistics.median(a):.1f} (medians)")
PY
done

#!/usr/bin/env bash
# The first "/list" of "icafe8" and "cloud" machines at 1,000 and 10,000
# games with the Windows plug-in library under Wine (zh_CN, ANSI code page
# 936), each against a floor making the same system calls
# (bench/first_list_bench.cpp), pinned with taskset in a fresh Wine prefix
# whose wineserver starts pinned with it. Builds what it runs.
#
#   scripts/bench-first-list.sh [--rounds N] [--games 1000,10000] [--kinds cloud,icafe8,icafe8-parent]
#                               [--floor-threads N]
#   TSB_WIN_BUILD=<dir>    Windows build folder (default: build/windows)
#   TSB_BENCH_CPUS=<list>  cores to pin to (default: 0-3)
#   TSB_JOBS=<n>           build jobs (default: cores)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${TSB_WIN_BUILD:-build/windows}
cpus=${TSB_BENCH_CPUS:-0-3}
wine_dir=$root/$build/wine

bash scripts/build-win-deps.sh >/dev/null
cmake --preset windows -B "$build" -DTSB_WINE_DIR="$wine_dir" -DTSB_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "${TSB_JOBS:-$(nproc)}" --target first_list_bench >/dev/null

# A prefix of its own, removed afterwards, so that no other program's
# wineserver serves this one and its drive letters stay its own.
export TSB_WINE_DIR=$wine_dir
export WINEPREFIX=$wine_dir/bench-first-list
rm -rf "$WINEPREFIX"
stop_wine() {
  local keeper=$WINEPREFIX/.tsb-keeper
  if [ -f "$keeper" ]; then kill -- -"$(cat "$keeper")" >/dev/null 2>&1 || true; fi
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap stop_wine EXIT
echo "commit $(git rev-parse --short HEAD), cores $cpus of $(nproc), Wine $(wine --version 2>/dev/null || echo '?')"
taskset -c "$cpus" "$build/wine-run.sh" "$build/bin/first_list_bench.exe" "$@"

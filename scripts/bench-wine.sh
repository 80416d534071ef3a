#!/usr/bin/env bash
# The product's benchmarks under Wine (zh_CN, ANSI code page 936): the
# first "/list" of a machine of each kind at 1,000 and 10,000 games with the
# Windows plug-in library loaded in a host process, a cached "/ico" and a
# kept "/hot", each against a floor making the same system calls and
# writing the same bytes (bench/first_list_bench.cpp), pinned with taskset
# in a fresh Wine prefix whose wineserver starts pinned with it. Builds
# what it runs (Release).
#
# "wz" runs the export tool, whose Windows form needs Firebird's Windows
# client library, which this machine has not (and Wine does not wait for a
# native program that a Windows one starts): its first "/list" runs on the
# Linux build instead, with the Linux tool, on databases that the Linux
# build of the benchmark writes with Debian's embedded engine.
#
#   scripts/bench-wine.sh [--rounds N] [--games 1000,10000]
#                         [--kinds nds,cloud,icafe8,icafe8-parent,eyoo]
#                         [--floor-threads N] [--serve 0|1]
#   TSB_WIN_BUILD=<dir>    Windows build folder (default: build/windows-bench)
#   TSB_LINUX_BUILD=<dir>  Linux build folder of the tool and the database
#                          writer (default: build/linux-bench)
#   TSB_BENCH_CPUS=<list>  cores to pin to (default: 8-11)
#   TSB_JOBS=<n>           build jobs (default: 3)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${TSB_WIN_BUILD:-build/windows-bench}
linux_build=${TSB_LINUX_BUILD:-build/linux-bench}
cpus=${TSB_BENCH_CPUS:-8-11}
wine_dir=$root/$build/wine

bash scripts/build-win-deps.sh >/dev/null
cmake --preset windows -B "$build" -DCMAKE_BUILD_TYPE=Release -DTSB_WINE_DIR="$wine_dir" \
  -DTSB_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "${TSB_JOBS:-3}" --target first_list_bench >/dev/null
cmake --preset linux -B "$linux_build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$linux_build" -j "${TSB_JOBS:-3}" --target first_list_bench fbe >/dev/null

# A prefix of its own, removed afterwards, so that no other program's
# wineserver serves this one and its drive letters stay its own.
export TSB_WINE_DIR=$wine_dir
export WINEPREFIX=$wine_dir/bench-wine
rm -rf "$WINEPREFIX"
stop_wine() {
  local keeper=$WINEPREFIX/.tsb-keeper
  if [ -f "$keeper" ]; then kill -- -"$(cat "$keeper")" >/dev/null 2>&1 || true; fi
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap stop_wine EXIT

echo "commit $(git rev-parse --short HEAD 2>/dev/null || echo '?'), cores $cpus of $(nproc), Wine $(wine --version 2>/dev/null || echo '?')"
taskset -c "$cpus" "$build/wine-run.sh" "$build/bin/first_list_bench.exe" "$@"

# "wz" on the POSIX backend: its databases, written with the embedded
# engine, and the engine's lock folder, which the tool finds through the
# environment.
rounds=7
games=1000,10000
previous=
for argument in "$@"; do
  case $previous in
    --rounds) rounds=$argument ;;
    --games) games=$argument ;;
  esac
  previous=$argument
done
work=$(mktemp -d)
trap 'stop_wine; rm -rf "$work"' EXIT
export FIREBIRD_LOCK=$work/firebird-lock
mkdir -p "$FIREBIRD_LOCK"
"$linux_build/bin/first_list_bench" --write-wz-databases "$work" --games "$games" >/dev/null
echo "wz on the POSIX backend (Linux build), the same cores"
# In a process namespace of its own, so that the detections walk only this
# run's processes (as the Wine prefix's own wineserver does above).
unshare -p -f --mount-proc taskset -c "$cpus" "$linux_build/bin/first_list_bench" --kinds wz --serve 0 --rounds "$rounds" \
  --games "$games" --wz-databases "$work" --wz-tool "$linux_build/bin/fbe.exe"

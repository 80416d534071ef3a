#!/usr/bin/env bash
# Builds the Windows product with mingw-w64 and runs the whole test suite on
# it under Wine, in the zh_CN locale (ANSI code page 936, as on the cafe
# machines). Called by scripts/test.sh; also runs on its own.
#
#   scripts/test-windows.sh              deps, build, tests
#   TSB_WINE_JOBS=<n> ...                parallel test processes (default: cores, at most 4)
#   TSB_WIN_BUILD=<dir> ...              Windows build folder (default: build/windows)
#   TSB_LINUX_BUILD=<dir> ...            Linux build that provides the native HTTPS test
#                                        server (default: build/linux)
#
# One Wine prefix per run: a template is prepared once with wineboot and kept
# under build/windows/wine/template; each run starts from a fresh copy, so
# drive letters and files left by an earlier run never leak into this one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
build=${TSB_WIN_BUILD:-build/windows}
linux_build=${TSB_LINUX_BUILD:-build/linux}
wine_dir=$root/$build/wine

echo "== Windows dependencies"
bash scripts/build-win-deps.sh

# The online tests start the native HTTPS test server of the Linux build
# under Wine (cmake/wine-run.sh.in); scripts/test.sh has built it already.
echo "== Native HTTPS test server"
if [ ! -f "$linux_build/build.ninja" ]; then
  cmake --preset linux -B "$linux_build" >/dev/null
fi
cmake --build "$linux_build" -j "$jobs" --target tsb_https_test_server

echo "== Windows build"
# The preset's folders, or the ones named above.
cmake --preset windows -B "$build" -DTSB_WINE_DIR="$wine_dir" \
  -DTSB_NATIVE_HTTPS_TEST_SERVER="$root/$linux_build/bin/tsb_https_test_server" >/dev/null

# A fresh prefix for this run (the wrapper makes the template when missing).
rm -rf "$wine_dir/prefix"
export WINEPREFIX=$wine_dir/prefix
export TSB_WINE_DIR=$wine_dir
# The wrapper's keeper (cmake/wine-run.sh.in) leads its own process group.
stop_wine() {
  local keeper=$WINEPREFIX/.tsb-keeper
  if [ -f "$keeper" ]; then kill -- -"$(cat "$keeper")" >/dev/null 2>&1 || true; fi
  wineserver -k >/dev/null 2>&1 || true
}
trap stop_wine EXIT
# Test discovery runs the test program under Wine while building.
"$build/wine-run.sh" cmd /c exit 0
cmake --build "$build" -j "$jobs"

echo "== Windows tests under Wine"
status=0
# Wine on a heavily loaded machine occasionally loses a test process (a hung
# wineserver request, a lost socket); a test that fails is run once more and
# counts as failed only when it fails again. Every first failure stays in the
# output. The Linux runs of scripts/test.sh have no such retry.
# The tests that give the Wine prefix its drive letters take turns (one
# process holds them at a time, others wait up to 30 s), so more parallel
# test processes than a few only queue behind them and time out.
wine_jobs=$((jobs < 4 ? jobs : 4))
ctest --test-dir "$build" --output-on-failure -j "${TSB_WINE_JOBS:-$wine_jobs}" --timeout 120 \
  --repeat until-pass:2 || status=$?
# A test program that ended early leaves its HTTPS server's folder behind; the
# server ends when the folder goes.
rm -rf "$WINEPREFIX"/drive_c/users/*/Temp/tsb-https-*
exit "$status"

#!/usr/bin/env bash
# Runs the full test suite: installs what is missing, builds the Linux build
# and runs its tests, runs them again under AddressSanitizer and
# UndefinedBehaviorSanitizer, runs the concurrency tests under
# ThreadSanitizer, runs every fuzz target for a short bounded time,
# then cross-builds the Windows DLL and runs the same tests under Wine.
#
#   scripts/test.sh            everything
#   TSB_SKIP_INSTALL=1 ...     do not call apt-get
#   TSB_SKIP_WINDOWS=1 ...     Linux only (quick development loop)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# Each phase's wall time, printed at the end, so that a slow phase shows.
phase_name=""
phase_start=$SECONDS
timings=""
phase() {
  if [ -n "$phase_name" ]; then
    timings+="$(printf '%6ss  %s' $((SECONDS - phase_start)) "$phase_name")"$'\n'
  fi
  phase_name=$1
  phase_start=$SECONDS
  [ -n "$phase_name" ] && echo "== $phase_name"
  return 0
}

# Detection finds the vendors' clients by their running programs, so the
# tests that start programs under those names look at the process list. The
# Linux tests run in a PID namespace of their own (tests/browser/
# run_isolated.sh does the same for the page test), where the programs they
# start are the only ones they see: a client of that name running elsewhere
# on the machine, a demo's included, cannot turn up in their results.
own_pids=(unshare --pid --fork --mount-proc)
[ "$(id -u)" = 0 ] || own_pids=(unshare --map-root-user --pid --fork --mount-proc)

if [ "${TSB_SKIP_INSTALL:-0}" != "1" ]; then
  phase "Dependencies"
  bash scripts/install-deps.sh
fi

phase "Linux build and tests"
cmake --preset linux
cmake --build --preset linux -j "$jobs"
"${own_pids[@]}" ctest --test-dir build/linux --output-on-failure -j "$jobs" --timeout 120

phase "Linux build with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset sanitizers
cmake --build --preset sanitizers -j "$jobs"
"${own_pids[@]}" ctest --test-dir build/sanitize --output-on-failure -j "$jobs" --timeout 180

phase "ThreadSanitizer: the tests that run many threads at once"
# Only their own small test program is built. The HTTPS test server comes
# from the Linux build: the race check belongs to our code, not to the
# server library's threads.
cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
"${own_pids[@]}" env TSB_HTTPS_TEST_SERVER="$PWD/build/linux/bin/tsb_https_test_server" \
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  build/tsan/bin/titleshelf_concurrency_tests

if [ -f scripts/fuzz.sh ]; then
  phase "Fuzz targets (bounded)"
  bash scripts/fuzz.sh
fi

if [ "${TSB_SKIP_WINDOWS:-0}" != "1" ] && [ -f scripts/test-windows.sh ]; then
  phase "Windows build under Wine"
  bash scripts/test-windows.sh
fi

phase ""
echo "== Done; wall time of each phase:"
printf '%s' "$timings"

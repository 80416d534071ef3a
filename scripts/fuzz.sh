#!/usr/bin/env bash
# Builds every libFuzzer target (and the seed writer) with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer over a core library built
# with coverage, writes each target's starting corpus with the fixture
# writers of tools/fixtures, and runs the targets for a short bounded time,
# several at once. Fails when a target cannot be built or finds a crash.
#
#   scripts/fuzz.sh                          10 seconds per target, one per core
#   TSB_FUZZ_SECONDS=600 TSB_FUZZ_JOBS=4 scripts/fuzz.sh   a long run
#   TSB_FUZZ_BUILD=build/my-fuzz ...         another build folder
#   TSB_JOBS=2 ...                           parallel build jobs (default: every core)
#
# The corpus grows in build/fuzz/corpus/<target> from run to run; a crash
# leaves its input as build/fuzz/<target>-crash-<hash>, to be replayed with
# `build/fuzz/bin/<target> <file>`.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${TSB_FUZZ_SECONDS:-10}
jobs=${TSB_FUZZ_JOBS:-$(nproc)}
build_jobs=${TSB_JOBS:-$(nproc)}
build=${TSB_FUZZ_BUILD:-build/fuzz}

# The core library is built with coverage instrumentation so that libFuzzer
# sees into the readers, not only into the fuzz targets themselves (CMake
# preset "fuzz").
cmake --preset fuzz -B "$build"

# Only the fuzz targets (every target whose name ends in _fuzzer) and the
# seed writer.
mapfile -t targets < <(cmake --build "$build" --target help | sed -n 's/^\([A-Za-z0-9_]*_fuzzer\):.*/\1/p' | sort -u)
if [ "${#targets[@]}" -eq 0 ]; then
  echo "no fuzz targets found" >&2
  exit 1
fi
cmake --build "$build" -j "$build_jobs" --target "${targets[@]}" tsb_fuzz_seeds

corpus_root="$build/corpus"
"$build/bin/tsb_fuzz_seeds" "$corpus_root"

run_one() {
  local name=$1
  mkdir -p "$corpus_root/$name"
  if "$build/bin/$name" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
      -artifact_prefix="$build/$name-" "$corpus_root/$name" >"$build/$name.log" 2>&1; then
    echo "== $name (${seconds}s): $(grep -o 'cov: [0-9]*' "$build/$name.log" | tail -n 1)"
  else
    echo "$name failed; see $build/$name.log" >&2
    tail -n 40 "$build/$name.log" >&2
    return 1
  fi
}

status=0
running=0
for name in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  run_one "$name" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit $status

#!/usr/bin/env bash
# Builds every libFuzzer target with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each one for a short bounded time.
# Fails when a target cannot be built or finds a crash.
#
#   scripts/fuzz.sh                   10 seconds per target
#   TSB_FUZZ_SECONDS=60 scripts/fuzz.sh
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${TSB_FUZZ_SECONDS:-10}
build=build/fuzz

# The core library is built with coverage instrumentation so that libFuzzer
# sees into the readers, not only into the fuzz targets themselves.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTSB_BUILD_FUZZ=ON -DTSB_BUILD_TESTS=OFF -DTSB_BUILD_BENCH=OFF -DTSB_SANITIZE=ON \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link"

# Only the fuzz targets: every target whose name ends in _fuzzer.
mapfile -t targets < <(cmake --build "$build" --target help | sed -n 's/^\([A-Za-z0-9_]*_fuzzer\):.*/\1/p' | sort -u)
if [ "${#targets[@]}" -eq 0 ]; then
  echo "no fuzz targets found" >&2
  exit 1
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

status=0
corpus_root="$build/corpus"
for fuzzer in "$build"/bin/*_fuzzer; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  mkdir -p "$corpus_root/$name"
  echo "== $name (${seconds}s)"
  if ! "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
      -artifact_prefix="$build/$name-" "$corpus_root/$name" >"$build/$name.log" 2>&1; then
    echo "$name failed; see $build/$name.log" >&2
    tail -n 40 "$build/$name.log" >&2
    status=1
  fi
done
exit $status

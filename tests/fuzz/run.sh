#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# from its seed corpus. New inputs go to a scratch directory, never into the
# committed seeds. A crash leaves its input in the current directory.
#
#   tests/fuzz/run.sh [seconds per target]     (CI uses 60; try 3600 for a long run)
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build-fuzz
cmake -S "$root" -B "$build" -DDORRANT_FUZZ=ON -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
scratch=$(mktemp -d); trap 'rm -rf "$scratch"' EXIT
for target in state_file bridge origin; do
  mkdir -p "$scratch/$target"
  "$build/tests/fuzz/${target}_fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
    "$scratch/$target" "$root/tests/fuzz/corpus/$target" > "$scratch/$target.log" 2>&1 || {
      tail -50 "$scratch/$target.log"; echo "fuzz: $target FAILED" >&2; exit 1; }
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$target.log")
  echo "fuzz: $target: $runs executions in ${seconds}s, no crash"
done

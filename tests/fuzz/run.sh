#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# from its seed corpus, one a core at a time (FUZZ_JOBS), so that each
# target has a core of its own for its whole time. New inputs go to a
# scratch directory, never into the committed seeds. A crash or a broken
# oracle leaves its input in the current directory.
#
#   tests/fuzz/run.sh [seconds per target]     (CI uses 60; try 3600 for a long run)
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build-fuzz
cmake -S "$root" -B "$build" -DDORRANT_FUZZ=ON -DBUILD_TESTING=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
scratch=$(mktemp -d); trap 'rm -rf "$scratch"' EXIT
at_once=${FUZZ_JOBS:-$(nproc)}
# The same list as tests/fuzz/CMakeLists.txt.
targets=(download_name state_file bridge zoom_levels launch_token origin main_response xsmp_frames)

fuzz() {
  local target=$1
  mkdir -p "$scratch/$target"
  if ! "$build/tests/fuzz/${target}_fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
      "$scratch/$target" "$root/tests/fuzz/corpus/$target" > "$scratch/$target.log" 2>&1; then
    tail -50 "$scratch/$target.log"; echo "fuzz: $target FAILED" >&2; return 1
  fi
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$target.log")
  echo "fuzz: $target: $runs executions in ${seconds}s, no crash, oracle kept"
}

pids=(); failed=0
for target in "${targets[@]}"; do
  if [ ${#pids[@]} -ge "$at_once" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
  fuzz "$target" & pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
exit $failed

#!/usr/bin/env bash
# Runs the benchmarks inside the end-to-end harness and prints their figures.
#
#   bench/run.sh [startup|handoff|bridge|state|playback|session|all] [--smoke]
#
# --smoke runs one iteration of each (CI does this so that they cannot rot).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build}
which=${1:-all}
if [ "${2:-}" = "--smoke" ] || [ "${1:-}" = "--smoke" ]; then
  [ "${1:-}" = "--smoke" ] && which=all
  export BENCH_PAIRS=1 BENCH_CALLS=1000 BENCH_LABELS="10 1000" BENCH_LAUNCHES=3
  export BENCH_PLAYBACK_SECONDS=3 BENCH_SESSION_MINUTES=1
fi
export BENCH_BUILD=$build
host=$(sed -n 's/^SERVICE_HOST:STRING=//p' "$build/CMakeCache.txt")
run() { "$root/tests/e2e/run.sh" "$build/dorrant" "$host" -s "$@"; }
case $which in
  startup) run "$root/bench/test_startup.py" ;;
  handoff) run "$root/bench/test_hand_off.py" ;;
  bridge) run "$root/bench/test_bridge_speed.py" ;;
  playback) run "$root/bench/test_playback.py" ;;
  state) "$build/bench/bench_state_file" ${BENCH_LABELS:-10 1000 100000} ;;
  session) run "$root/bench/test_session.py" ;;
  all)
    "$build/bench/bench_state_file" ${BENCH_LABELS:-10 1000 100000}
    run "$root/bench/test_startup.py" "$root/bench/test_hand_off.py" "$root/bench/test_bridge_speed.py" \
      "$root/bench/test_playback.py" "$root/bench/test_session.py" ;;
  *) echo "usage: bench/run.sh [startup|handoff|bridge|state|playback|session|all] [--smoke]" >&2; exit 2 ;;
esac

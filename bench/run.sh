#!/usr/bin/env bash
# Runs the benchmarks inside the end-to-end harness and prints their figures.
#
#   bench/run.sh [startup|handoff|bridge|state|playback|session|all|setup] [--smoke]
#
# --smoke runs one short pass of each (CI does this so that they cannot rot).
# setup installs Debian's chromium, the comparison of the session, playback and
# start-up benchmarks (as root, with apt-get); the other commands never install
# it, and leave it out where it is missing. The feed page's libraries are
# installed from bench/feed/package-lock.json (npm ci) into the build directory
# before any session run. BENCH_CPUS (a taskset list, "8-11") runs the whole
# harness, X server included, on those cores.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build}
which=${1:-all}
if [ "${2:-}" = "--smoke" ] || [ "${1:-}" = "--smoke" ]; then
  [ "${1:-}" = "--smoke" ] && which=all
  export BENCH_PAIRS=1 BENCH_CALLS=1000 BENCH_LABELS="10 1000" BENCH_LAUNCHES=3
  export BENCH_PLAYBACK_SECONDS=3 BENCH_SESSION_MINUTES=0.25 BENCH_SESSION_PAIRS=1 BENCH_PLAYBACK_FORMATS=h264-1080p
  export BENCH_SMOKE=1
fi
export BENCH_BUILD=$build

feed_modules() {
  local dir=$build/bench/feed
  mkdir -p "$dir"
  if ! cmp -s "$root/bench/feed/package-lock.json" "$dir/node_modules/.package-lock.json.installed"; then
    cp "$root/bench/feed/package.json" "$root/bench/feed/package-lock.json" "$dir/"
    if ! (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null); then
      echo "bench: npm ci of the feed page's libraries (bench/feed/package-lock.json) failed;" \
           "the feed page cannot run" >&2
      exit 1
    fi
    cp "$root/bench/feed/package-lock.json" "$dir/node_modules/.package-lock.json.installed"
  fi
}

if [ "$which" = setup ]; then
  command -v chromium >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y chromium
  feed_modules
  exit 0
fi
case $which in session|all) [ "${BENCH_SESSION_PAGE:-feed}" = feed ] && feed_modules ;; esac

host=$(sed -n 's/^SERVICE_HOST:STRING=//p' "$build/CMakeCache.txt")
pin=()
[ -n "${BENCH_CPUS:-}" ] && pin=(taskset -c "$BENCH_CPUS")
run() { "${pin[@]}" "$root/tests/e2e/run.sh" "$build/dorrant" "$host" -s "$@"; }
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
  *) echo "usage: bench/run.sh [startup|handoff|bridge|state|playback|session|all|setup] [--smoke]" >&2; exit 2 ;;
esac

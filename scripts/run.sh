#!/usr/bin/env bash
# Installs what is missing, builds, and starts Dorrant.
#   run.sh               builds into build-run/ and starts the program there
#   run.sh --build-only  builds, and prints the program's path
# The build is the program as it is installed: the launcher, the program, its
# translations, desktop entry and AppStream data (no tests, no benchmarks).
# DORRANT_RUN_BUILD names another build directory; SERVICE_HOST another host.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DORRANT_RUN_BUILD:-$root/build-run}
case "${1:-}" in
  ""|--build-only) ;;
  *) echo "usage: run.sh [--build-only]" >&2; exit 2 ;;
esac
"$root/scripts/install-deps.sh"
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DDORRANT_BENCH=OFF ${SERVICE_HOST:+-DSERVICE_HOST=$SERVICE_HOST} >/dev/null
cmake --build "$build" -j"$(nproc)"
if [ "${1:-}" = --build-only ]; then
  echo "$build/dorrant"
  exit 0
fi
exec "$build/dorrant"

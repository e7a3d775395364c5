#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test, in stages:
#   install     the packages that the builds need; the rest of what the
#               tests need installs beside the sanitized build (install-rest
#               is the wait for it);
#   layers      the includes run one way (seconds, so before the builds);
#   asan-build  the sanitized build (ASan + UBSan);
#   asan-tests  its unit tests, and the end-to-end suite under it;
#   fuzzing     each libFuzzer target for a minute from its seed corpus;
#   build       the regular build;
#   mutation    a seeded sample of the rules' mutants against the unit tests;
#   benchmarks  one short pass of each benchmark, so that they cannot rot;
#   valgrind    a start-load-close run under valgrind (no definite leak from our code);
#   ctest       the regular build through CTest: unit tests, end-to-end tests,
#               the translations, the layer check's own test, the .deb.
# Each stage prints its time as it ends, and a table of them closes the run,
# also when a stage fails. The end-to-end suite runs on E2E_WORKERS parallel
# workers (default: chosen from the machine's cores and memory).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

# Compiled objects are shared through ccache between builds and fresh clones:
# paths are taken relative to the clone, and the cache lives outside it.
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}

# Three workers for two cores: a test spends part of its time waiting for the
# program, the X server or a timer, but more workers than that only crowd
# the cores (on two cores, four workers gained 6 % over three). A sanitized
# worker holds up to about 2 GiB, so memory sets a ceiling too.
if [ -z "${E2E_WORKERS:-}" ] || [ "$E2E_WORKERS" = auto ]; then
  memory_gib=$(awk '/^MemAvailable:/ {print int($2 / 1048576)}' /proc/meminfo)
  E2E_WORKERS=$(( jobs * 3 / 2 ))
  [ "$E2E_WORKERS" -gt $(( memory_gib / 2 )) ] && E2E_WORKERS=$(( memory_gib / 2 ))
  [ "$E2E_WORKERS" -gt 12 ] && E2E_WORKERS=12
  [ "$E2E_WORKERS" -lt 1 ] && E2E_WORKERS=1
fi
export E2E_WORKERS

stage_names=(); stage_seconds=(); current=""; current_start=0; run_start=$(date +%s)
stage_table() {
  local status=$?
  [ -n "${install_pid:-}" ] && wait "$install_pid" 2>/dev/null
  echo
  echo "== stages (seconds, $jobs cores, $E2E_WORKERS end-to-end workers)"
  local i
  for i in "${!stage_names[@]}"; do printf '   %-12s %6d\n' "${stage_names[$i]}" "${stage_seconds[$i]}"; done
  [ -n "$current" ] && printf '   %-12s %6d  FAILED\n' "$current" $(( $(date +%s) - current_start ))
  printf '   %-12s %6d\n' total $(( $(date +%s) - run_start ))
  exit $status
}
trap stage_table EXIT
# stage NAME COMMAND...: runs one stage and records its time.
stage() {
  current=$1; shift
  current_start=$(date +%s)
  echo "== $current"
  "$@"
  local seconds=$(( $(date +%s) - current_start ))
  stage_names+=("$current"); stage_seconds+=("$seconds"); current=""
  echo "== ${stage_names[-1]}: ${seconds}s"
}

# What the builds need first; what only the tests need is installed beside
# the sanitized build (the build keeps the cores busy, the installation
# mostly the disk and the network), and waited for before the first test.
stage install "$root/scripts/install-deps.sh" --test-build
install_log=$(mktemp)
"$root/scripts/install-deps.sh" --with-tests > "$install_log" 2>&1 &
install_pid=$!
install_rest() {
  local status=0
  wait "$install_pid" || status=$?
  install_pid=""
  cat "$install_log"; rm -f "$install_log"
  return $status
}

host=$(sed -n 's/^SERVICE_HOST:STRING=//p' "$root/build/CMakeCache.txt" 2>/dev/null || true)
host=${host:-plexo.example}

stage layers python3 "$root/scripts/check-layers.py" "$root"

sanitized_build() {
  cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DDORRANT_SANITIZE=ON \
    -DDORRANT_BENCH=OFF -DSERVICE_HOST="$host" >/dev/null
  cmake --build "$root/build-asan" -j"$jobs" >/dev/null
}
stage asan-build sanitized_build
stage install-rest install_rest

sanitized_tests() {
  (cd "$root/build-asan" && ctest -E '^(e2e|package)$' --output-on-failure -j"$jobs" | tail -3)
  # Leaks are checked with valgrind below: LSan cannot unwind through system libraries here.
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 E2E_SANITIZED=1 \
    "$root/tests/e2e/run.sh" "$root/build-asan/dorrant" "$host"
}
stage asan-tests sanitized_tests

stage fuzzing "$root/tests/fuzz/run.sh" "${FUZZ_SECONDS:-60}"

build() {
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$root/build" -j"$jobs"
}
stage build build

# A fixed, seeded sample of the rule files' mutants against the unit tests:
# worker 0 edits the checkout (always put back) and rebuilds in build/, the
# other cores each a copy of the tree; a survivor is tried again in the
# sanitized build, and one that survives there too and is not listed in
# scripts/mutation-equivalents.txt fails the stage.
# Left out until their tests exist: D-Bus glue that only a bus of the test's
# own can exercise, and where the program finds its catalogs (which depends
# on where the binary lies; the end-to-end tests check it); and the benchmark's startup trace
# (util/startup_trace.cpp), which only runs with CASEMENT_TRACE_T0 and reads
# the machine's process table for the engine's children.
mutation() {
  local src=$root/src
  python3 "$root/scripts/mutate.py" --in-place --build-dir "$root/build" \
    --sanitize --sanitized-build-dir "$root/build-asan" --jobs "$jobs" --build-jobs 1 \
    --sample "${MUTANTS:-160}" --seed 1 --fail-on-survivor \
    "$src/config" "$src/util" "$src/hand_over" "$src/window_state" "$src/shell" \
    --exclude "$src/shell/notifications/desktop_notifications.cpp" \
    --exclude "$src/shell/translations.cpp" \
    --exclude "$src/util/startup_trace.cpp"
}
stage mutation mutation

# Figures are not judged here; the benchmarks run one at a time.
stage benchmarks env BENCH_BUILD="$root/build" E2E_WORKERS=1 "$root/bench/run.sh" all --smoke

stage valgrind env E2E_VALGRIND=1 E2E_WORKERS=1 \
  "$root/tests/e2e/run.sh" "$root/build/dorrant" "$host" test_leaks.py -s

regular() { cd "$root/build" && ctest --output-on-failure; }
stage ctest regular

#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
#   0. the layer check: the includes run one way (seconds, so first);
#   1. the unit and end-to-end suites under AddressSanitizer and UBSan;
#   2. each libFuzzer target for a minute from its seed corpus;
#   3. one short pass of each benchmark, so that they cannot rot;
#   4. a start-load-close run under valgrind (no definite leak from our code);
#   5. the regular build through CTest: unit tests, end-to-end tests, the .deb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --with-tests
jobs=$(nproc)
host=$(sed -n 's/^SERVICE_HOST:STRING=//p' "$root/build/CMakeCache.txt" 2>/dev/null || true)
host=${host:-plexo.example}

echo "== layers (which folder may include which)"
python3 "$root/scripts/check-layers.py" "$root"

echo "== sanitizers (ASan + UBSan)"
cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DDORRANT_SANITIZE=ON \
  -DSERVICE_HOST="$host" >/dev/null
cmake --build "$root/build-asan" -j"$jobs" >/dev/null
(cd "$root/build-asan" && ctest -E '^(e2e|package)$' --output-on-failure -j"$jobs" | tail -3)
# Leaks are checked with valgrind below: LSan cannot unwind through system libraries here.
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 E2E_SANITIZED=1 \
  "$root/tests/e2e/run.sh" "$root/build-asan/dorrant" "$host"

echo "== fuzzing"
"$root/tests/fuzz/run.sh" "${FUZZ_SECONDS:-60}"

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$jobs"

echo "== benchmarks, one short pass each (figures are not judged here)"
BENCH_BUILD="$root/build" "$root/bench/run.sh" all --smoke

echo "== leak check (valgrind)"
E2E_VALGRIND=1 "$root/tests/e2e/run.sh" "$root/build/dorrant" "$host" test_leaks.py -s

echo "== unit, end-to-end and package tests"
cd "$root/build"
ctest --output-on-failure

#!/usr/bin/env bash
# Installs what is missing, builds, and starts Dorrant.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build-run" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  ${SERVICE_HOST:+-DSERVICE_HOST=$SERVICE_HOST}
cmake --build "$root/build-run" -j"$(nproc)" --target dorrant
exec "$root/build-run/dorrant"

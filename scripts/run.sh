#!/usr/bin/env bash
# Installs what is missing, builds, and starts Dorrant.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${SERVICE_HOST:+-DSERVICE_HOST=$SERVICE_HOST}
cmake --build "$root/build" -j"$(nproc)" --target dorrant
exec "$root/build/dorrant"

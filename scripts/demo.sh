#!/usr/bin/env bash
# Shows Dorrant at work in one command, without the real service: the real
# binary runs in private mount, network and pid namespaces (as the end-to-end
# tests do), where the service's host name leads to a small local demo page
# with a title bar of its own. Needs a display, and root or unprivileged user
# namespaces. Uses a throw-away home: nothing of yours is read or written.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tests/e2e/namespace.sh"

if [ "${1:-}" = "--inside" ]; then
  inside_namespace "$DEMO_WORK"
  python3 "$root/scripts/demo/serve.py" "$DEMO_WORK/server.pem" "$DEMO_WORK/server.key" \
    > "$DEMO_WORK/serve.out" &
  for _ in $(seq 100); do grep -q ready "$DEMO_WORK/serve.out" && break; sleep 0.05; done
  grep -q ready "$DEMO_WORK/serve.out" || { echo "demo.sh: the demo page server did not start" >&2; exit 1; }
  home=$DEMO_WORK/home
  mkdir -p "$home"
  bus=$(dbus-daemon --session --fork --print-address=1 --address="unix:path=$DEMO_WORK/bus")
  # The window goes to your display; everything else is the demo's own.
  exec env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" DBUS_SESSION_BUS_ADDRESS="${bus%%,*}" "$DEMO_BINARY"
fi

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "demo.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)" >&2
  exit 1
fi
for tool in openssl unshare ip python3 dbus-daemon; do
  command -v "$tool" >/dev/null || { echo "demo.sh: missing $tool" >&2; exit 1; }
done
"$root/scripts/install-deps.sh"
build=$root/build-run
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target dorrant
# The host the binary was built for, so that its first request comes here.
host=$(sed -n 's/^SERVICE_HOST:[A-Z]*=//p' "$build/CMakeCache.txt")

work=$(mktemp -d /tmp/dorrant-demo.XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
make_trust_files "$work" "$host"
echo "demo.sh: Dorrant on a local demo of https://www.$host/ (close its window to end)"
export DEMO_WORK=$work DEMO_BINARY=$build/dorrant
(enter_namespace "$root/scripts/demo.sh" --inside)

#!/usr/bin/env bash
# Shows Dorrant at work in one command, without the real service: the real
# binary runs in private mount, network and pid namespaces (as the end-to-end
# tests do), where the service's host name leads to a small local demo page
# with a title bar of its own. Needs a display, and root or unprivileged user
# namespaces. It leaves nothing behind: its home, runtime directory and
# session bus are throw-away ones, and no service is started for it on your
# session (screen readers reach it through your own accessibility bus, when
# one runs). DEMO_BINARY runs a build of your own instead of building one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tests/e2e/namespace.sh"

if [ "${1:-}" = "--inside" ]; then
  inside_namespace "$DEMO_WORK"
  python3 "$root/scripts/demo/serve.py" "$DEMO_WORK/server.pem" "$DEMO_WORK/server.key" \
    > "$DEMO_WORK/serve.out" &
  for _ in $(seq 100); do grep -q ready "$DEMO_WORK/serve.out" && break; sleep 0.05; done
  grep -q ready "$DEMO_WORK/serve.out" || { echo "demo.sh: the demo page server did not start" >&2; exit 1; }
  home=$DEMO_WORK/home runtime=$DEMO_WORK/runtime
  mkdir -p "$home"; mkdir -m 700 "$runtime"
  # A bus that starts nothing: a service activated on it (the accessibility
  # bus launcher, say) would outlive the demo and leave its marks on your
  # display, such as an AT_SPI_BUS property that names a bus gone with it.
  bus=$(dbus-daemon --config-file="$root/scripts/demo/session-bus.conf" --fork --print-address=1 \
    --address="unix:path=$DEMO_WORK/bus")
  accessibility=(NO_AT_BRIDGE=1)
  [ -n "$DEMO_ACCESSIBILITY_BUS" ] && accessibility=(AT_SPI_BUS_ADDRESS="$DEMO_ACCESSIBILITY_BUS")
  # The window goes to your display; everything else is the demo's own.
  exec env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$runtime" \
    DBUS_SESSION_BUS_ADDRESS="${bus%%,*}" "${accessibility[@]}" "$DEMO_BINARY"
fi

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "demo.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)" >&2
  exit 1
fi
for tool in openssl unshare ip python3 dbus-daemon; do
  command -v "$tool" >/dev/null || { echo "demo.sh: missing $tool" >&2; exit 1; }
done
binary=${DEMO_BINARY:-}
[ -n "$binary" ] || binary=$("$root/scripts/run.sh" --build-only | tail -n 1)
binary=$(realpath "$binary")
# The host the binary was built for, so that its first request comes here.
host=$(sed -n 's/^SERVICE_HOST:[A-Z]*=//p' "$(dirname "$binary")/CMakeCache.txt")
[ -n "$host" ] || { echo "demo.sh: no CMakeCache.txt beside $binary to name its service host" >&2; exit 1; }

# Your session's accessibility bus, if one runs, for a screen reader to find
# the demo's window; a Wayland display named relative to your runtime
# directory, by its full path, since the demo has a runtime directory of its own.
accessibility_bus=${AT_SPI_BUS_ADDRESS:-}
if [ -z "$accessibility_bus" ] && [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] &&
   gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
     --method org.freedesktop.DBus.NameHasOwner org.a11y.Bus 2>/dev/null | grep -q true; then
  accessibility_bus=$(gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.a11y.Bus.GetAddress 2>/dev/null | sed -n "s/^('\(.*\)',)\$/\1/p")
fi
# An abstract socket belongs to your network namespace, which the demo leaves.
case $accessibility_bus in *abstract=*) accessibility_bus="" ;; esac
if [ -n "${WAYLAND_DISPLAY:-}" ] && [ "${WAYLAND_DISPLAY#/}" = "$WAYLAND_DISPLAY" ]; then
  export WAYLAND_DISPLAY=${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/$WAYLAND_DISPLAY
fi
# The X server's cookie, which the throw-away home would hide.
if [ -z "${XAUTHORITY:-}" ] && [ -f "$HOME/.Xauthority" ]; then
  export XAUTHORITY=$HOME/.Xauthority
fi

work=$(mktemp -d /tmp/dorrant-demo.XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
make_trust_files "$work" "$host"
echo "demo.sh: Dorrant on a local demo of https://www.$host/ (close its window to end)"
export DEMO_WORK=$work DEMO_BINARY=$binary DEMO_ACCESSIBILITY_BUS=$accessibility_bus
(enter_namespace "$root/scripts/demo.sh" --inside)

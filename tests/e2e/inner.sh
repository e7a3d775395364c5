#!/usr/bin/env bash
# Inside the namespaces: loopback with a second address (without it GLib's
# resolver never reads the hosts file), the hosts file and CA bundle mounted
# over the system's, a private X socket directory, then pytest.
set -euo pipefail
. "$E2E_DIR/namespace.sh"
inside_namespace "$E2E_WORK"
mount -t tmpfs tmpfs /tmp/.X11-unix 2>/dev/null || { mkdir -p /tmp/.X11-unix && mount -t tmpfs tmpfs /tmp/.X11-unix; }
unset WAYLAND_DISPLAY DISPLAY DBUS_SESSION_BUS_ADDRESS WEBKIT_INSPECTOR_SERVER WEBKIT_INSPECTOR_HTTP_SERVER
export GDK_BACKEND=x11 NO_AT_BRIDGE=1
cd "$E2E_DIR"
status=0
/usr/bin/python3 -m pytest -p no:cacheprovider -q "$@" || status=$?
[ $status -eq 5 ] && { echo "e2e: no test ran" >&2; exit 1; }
exit $status

#!/usr/bin/env bash
# Inside the namespaces: loopback with a second address (without it GLib's
# resolver never reads the hosts file), the hosts file and CA bundle mounted
# over the system's, private X socket and keymap directories, then pytest. With
# E2E_WORKERS above 1, pytest-xdist runs the tests on that many workers, each
# in namespaces of its own (worker.sh).
set -euo pipefail
. "$E2E_DIR/namespace.sh"
inside_namespace "$E2E_WORK"
private_x_files
unset WAYLAND_DISPLAY DISPLAY DBUS_SESSION_BUS_ADDRESS WEBKIT_INSPECTOR_SERVER WEBKIT_INSPECTOR_HTTP_SERVER
export GDK_BACKEND=x11 NO_AT_BRIDGE=1
cd "$E2E_DIR"
parallel=()
workers=${E2E_WORKERS:-1}
if [ "$workers" -gt 1 ]; then
  parallel=(-p xdist --dist loadgroup --tx "$workers*popen//python=$E2E_DIR/worker.sh")
fi
status=0
/usr/bin/python3 -m pytest -p no:cacheprovider -q --basetemp="$E2E_WORK/t" "${parallel[@]}" "$@" || status=$?
[ $status -eq 5 ] && { echo "e2e: no test ran" >&2; exit 1; }
exit $status

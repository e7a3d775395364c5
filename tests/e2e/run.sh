#!/usr/bin/env bash
# Runs the end-to-end tests against the real binary, inside private mount,
# network and pid namespaces: a hosts file sends the service's host names to
# loopback, a throw-away CA signs the stand-in servers' certificate, and
# Xvfb, openbox and a session bus run only for these tests.
#
#   run.sh /path/to/dorrant SERVICE_HOST [pytest arguments...]
set -euo pipefail
binary=$(realpath "$1"); host=$2; shift 2
here=$(cd "$(dirname "$0")" && pwd)

if [ -e /.flatpak-info ]; then
  echo "e2e: /.flatpak-info exists; WebKit would run without its sandbox. Refusing to run." >&2
  exit 1
fi
for tool in Xvfb openbox dbus-daemon xdotool xprop xwininfo openssl unshare ip import; do
  command -v "$tool" >/dev/null || { echo "e2e: missing $tool (run scripts/install-deps.sh)" >&2; exit 1; }
done

# Short: the tests' homes are below it, and a home's sockets must stay within
# the 108 bytes of a socket address.
work=$(mktemp -d /tmp/e2e.XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

. "$here/namespace.sh"
make_trust_files "$work" "$host"

export E2E_WORK=$work E2E_BINARY=$binary E2E_HOST=$host E2E_DIR=$here
# In a subshell, so that the trap above removes the work directory afterwards.
(enter_namespace "$here/inner.sh" "$@")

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

work=$(mktemp -d /tmp/dorrant-e2e.XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

names=("www.$host" "$host" "other.$host" "evil$host")
san=$(printf 'DNS:%s,' "${names[@]}"); san=${san%,}
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
  -subj "/CN=Dorrant test CA" -keyout "$work/ca.key" -out "$work/ca.pem" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=www.$host" \
  -keyout "$work/server.key" -out "$work/server.csr" 2>/dev/null
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" \
  -CAcreateserial -days 2 -out "$work/server.pem" \
  -extfile <(printf 'subjectAltName=%s\nextendedKeyUsage=serverAuth\n' "$san") 2>/dev/null
cat /etc/ssl/certs/ca-certificates.crt "$work/ca.pem" > "$work/ca-bundle.crt"
{ echo "127.0.0.1 localhost"; for n in "${names[@]}"; do echo "127.0.0.1 $n"; done; } > "$work/hosts"

export E2E_WORK=$work E2E_BINARY=$binary E2E_HOST=$host E2E_DIR=$here
namespace=(unshare --mount --net --pid --fork --kill-child --mount-proc --propagation private)
if [ "$(id -u)" -ne 0 ]; then
  if ! unshare --user --map-root-user true 2>/dev/null; then
    echo "e2e: SKIPPED: needs root or unprivileged user namespaces to isolate the network" >&2
    exit 77
  fi
  namespace=(unshare --user --map-root-user "${namespace[@]:1}")
fi
exec "${namespace[@]}" -- "$here/inner.sh" "$@"

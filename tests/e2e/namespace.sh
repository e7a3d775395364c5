# Sourced by the end-to-end harness and by scripts/demo.sh: a private world in
# which the service's host names lead to loopback, served with a certificate
# from a throw-away CA that only this world trusts.

# make_trust_files WORK HOST: the CA, the server's certificate and key, the
# hosts file and the CA bundle, in WORK.
make_trust_files() {
  local work=$1 host=$2
  local names=("www.$host" "$host" "other.$host" "evil$host")
  local san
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
}

# enter_namespace COMMAND...: runs COMMAND in private mount, network and pid
# namespaces (as root, or in a user namespace); exits 77 when neither works.
enter_namespace() {
  local namespace=(unshare --mount --net --pid --fork --kill-child --mount-proc --propagation private)
  if [ "$(id -u)" -ne 0 ]; then
    if ! unshare --user --map-root-user true 2>/dev/null; then
      echo "$(basename "$0"): SKIPPED: needs root or unprivileged user namespaces to isolate the network" >&2
      exit 77
    fi
    namespace=(unshare --user --map-root-user "${namespace[@]:1}")
  fi
  exec "${namespace[@]}" -- "$@"
}

# inside_namespace WORK: loopback with a second address (without it GLib's
# resolver never reads the hosts file), and the hosts file and CA bundle
# mounted over the system's.
inside_namespace() {
  local work=$1
  loopback_up
  mount --bind "$work/hosts" /etc/hosts
  mount --bind "$work/ca-bundle.crt" /etc/ssl/certs/ca-certificates.crt
}

# loopback_up: the network namespace's loopback, with the second address.
loopback_up() {
  ip link set lo up
  ip addr add 127.0.0.2/8 dev lo
}

# private_x_files: directories of the machine's that X servers write by their
# display number, private to this namespace: the sockets, and the keymaps
# that each server compiles into /var/lib/xkb (server-N.xkm), which another
# run's or worker's server of the same number would overwrite as it starts.
private_x_files() {
  mount -t tmpfs tmpfs /tmp/.X11-unix 2>/dev/null || { mkdir -p /tmp/.X11-unix && mount -t tmpfs tmpfs /tmp/.X11-unix; }
  [ ! -d /var/lib/xkb ] || mount -t tmpfs tmpfs /var/lib/xkb
}

#!/usr/bin/env bash
# The Python of one parallel end-to-end worker (pytest-xdist starts it as its
# interpreter): network, mount and pid namespaces of its own inside the run's,
# so that each worker has its own loopback ports, X socket, keymap and
# ICE directories, processes and scratch directory; the hosts file and the CA
# bundle are the run's. Standard input and output are the worker's channel
# to pytest, so nothing here may write to standard output.
set -euo pipefail
if [ -z "${E2E_WORKER_NAMESPACE:-}" ]; then
  export E2E_WORKER_NAMESPACE=1
  exec unshare --mount --net --pid --fork --kill-child --mount-proc --propagation private -- "$0" "$@"
fi
. "$E2E_DIR/namespace.sh"
loopback_up >&2
private_x_files
own=$(mktemp -d "$E2E_WORK/worker.XXXXXX")
chmod 755 "$own"
for file in ca.pem server.pem server.key hosts ca-bundle.crt; do cp "$E2E_WORK/$file" "$own/"; done
export E2E_WORK=$own
# Not exec'd: bash stays the namespace's first process and reaps the orphans
# that the tests leave to it; the namespace ends with it.
status=0
/usr/bin/python3 "$@" || status=$?
exit $status

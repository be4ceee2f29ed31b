#!/bin/sh
# in_netns.sh - runs a command in a private network namespace with only the loopback interface up, so that a test's
# servers and clients can reach each other and nothing else. Root uses a plain namespace; other users map
# themselves to root in a user namespace first.
set -e
if [ "$(id -u)" -eq 0 ]; then
  exec unshare -n sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
exec unshare -rn sh -c 'ip link set lo up && exec "$@"' sh "$@"

#!/usr/bin/env bash
# Start-up of an empty script: qvs against Duktape, by task-clock (perf stat) and by wall time (hyperfine -N).
#
# Usage: bench/startup.sh QVS_BINARY        (needs perf and hyperfine: apt-get install -y linux-perf hyperfine)
set -u
qvs_bin=${1:?usage: bench/startup.sh QVS_BINARY}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
: > "$tmp/empty.qvs"
: > "$tmp/empty.js"
if command -v perf > /dev/null; then
  for cmd in "$qvs_bin $tmp/empty.qvs" "duk $tmp/empty.js"; do
    printf '%s: ' "${cmd%% *}"
    perf stat -r 50 $cmd 2>&1 | awk '/task-clock/ { print $1 " ms task-clock" }'
  done
fi
if command -v hyperfine > /dev/null; then
  hyperfine -N -w 10 -r 100 "$qvs_bin $tmp/empty.qvs" "duk $tmp/empty.js"
fi

#!/usr/bin/env bash
# startup_order.sh - writes src/runner/startup_order.txt: the functions of qvs that run when it starts, builds the
# engine and runs an empty script, in the order callgrind first meets them. The release link puts them side by side
# (see src/runner/CMakeLists.txt). Only the start: moving the functions that run scripts as well (a run that prints
# a line) made the method-call workloads measurably slower. Run it after changes to what the engine does when it
# is created, on a release build:
#
#   scripts/startup_order.sh build/qvs          (needs valgrind: apt-get install -y valgrind)
set -euo pipefail
qvs_bin=${1:?usage: scripts/startup_order.sh QVS_BINARY}
root=$(cd "$(dirname "$0")/.." && pwd)
command -v valgrind > /dev/null || { echo "startup_order.sh: valgrind is missing (apt-get install -y valgrind)" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
: > "$tmp/empty.qvs"
valgrind --tool=callgrind --demangle=no --callgrind-out-file="$tmp/empty.out" "$qvs_bin" "$tmp/empty.qvs" > /dev/null 2>&1
# Callgrind names each function once, where it first meets it ("fn=(id) name", "cfn=(id) name"); only the
# program's own functions are kept (not those of the shared C library).
nm --defined-only "$qvs_bin" | awk '$2 ~ /^[tTwW]$/ { print $3 }' | sort -u > "$tmp/defined"
sed -n 's/^c\{0,1\}fn=([0-9]*) //p' "$tmp/empty.out" | awk '!seen[$0]++' > "$tmp/run"
awk 'NR == FNR { defined[$0] = 1; next } defined[$0]' "$tmp/defined" "$tmp/run" > "$root/src/runner/startup_order.txt"
echo "startup_order.sh: $(wc -l < "$root/src/runner/startup_order.txt") functions in src/runner/startup_order.txt"

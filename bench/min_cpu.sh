#!/usr/bin/env bash
# Least CPU time (user + system) of N runs per engine, the engines' runs interleaved: steadier than wall-clock
# medians on a shared machine whose speed drifts while a table is measured.
#
# Usage: bench/min_cpu.sh QVS_BINARY [WORKLOAD...]   (default: every workloads/*.js)
# Environment: N (runs per engine, default 5), ENGINES (default "qvs duk mujs").
set -u
LC_ALL=C
export LC_ALL
here=$(cd "$(dirname "$0")" && pwd)
qvs_bin=${1:?usage: bench/min_cpu.sh QVS_BINARY [WORKLOAD...]}
shift
N=${N:-5}
ENGINES=${ENGINES:-"qvs duk mujs"}
timebin=$(type -P time || true)
[ -n "$timebin" ] || { echo "min_cpu.sh: GNU time is missing (apt-get install -y time)" >&2; exit 2; }
workloads=("$@")
if [ ${#workloads[@]} -eq 0 ]; then
  for f in "$here"/workloads/*.js; do workloads+=("$(basename "$f" .js)"); done
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf '| benchmark |'; for e in $ENGINES; do printf ' %s |' "$e"; done; printf ' qvs/duk | qvs/mujs |\n'
printf '|---|'; for e in $ENGINES; do printf -- '---:|'; done; printf -- '---:|---:|\n'
for w in "${workloads[@]}"; do
  declare -A best=()
  for e in $ENGINES; do
    cat "$here/preludes/$e.js" "$here/workloads/$w.js" > "$tmp/$e.js"
    best[$e]=999999
  done
  for _ in $(seq "$N"); do
    for e in $ENGINES; do
      cmd=$e
      [ "$e" = qvs ] && cmd=$qvs_bin
      t=$( { "$timebin" -f "%U %S" "$cmd" "$tmp/$e.js" > /dev/null; } 2>&1 | tail -1 | awk '{print $1 + $2}')
      best[$e]=$(awk -v a="${best[$e]}" -v b="$t" 'BEGIN { print (b < a) ? b : a }')
    done
  done
  printf '| %s |' "$w"
  for e in $ENGINES; do printf ' %s |' "${best[$e]}"; done
  awk -v q="${best[qvs]:-0}" -v d="${best[duk]:-0}" -v m="${best[mujs]:-0}" \
    'BEGIN { printf " %.2f | %.2f |\n", (d ? q / d : 0), (m ? q / m : 0) }'
  unset best
done

#!/usr/bin/env bash
# Memory of small objects held alive: bytes per object for an empty literal and a five-member literal, qvs against
# Duktape, from the peak RSS of 200,000 objects in an array minus that of the same array of integers.
#
# Usage: bench/object_size.sh QVS_BINARY        (needs GNU time: apt-get install -y time)
set -u
qvs_bin=${1:?usage: bench/object_size.sh QVS_BINARY}
n=${N:-200000}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
write() { # name, element expression
  printf 'var a = new Array(); var i;\nfor (i = 0; i < %d; i++) a[i] = %s;\n' "$n" "$2" > "$tmp/$1.js"
}
write none i
write empty '{}'
write five '{a: i, b: i, c: i, d: i, e: i}'
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
printf '| engine | empty object (bytes) | five members (bytes) |\n|---|---:|---:|\n'
for engine in qvs duk; do
  cmd=$qvs_bin
  [ "$engine" = duk ] && cmd=duk
  command -v "$cmd" > /dev/null || continue
  base=$(peak "$cmd" "$tmp/none.js")
  empty=$(peak "$cmd" "$tmp/empty.js")
  five=$(peak "$cmd" "$tmp/five.js")
  printf '| %s | %d | %d |\n' "$engine" $(((empty - base) * 1024 / n)) $(((five - base) * 1024 / n))
done

#!/usr/bin/env bash
# ftp.sh - a large FTP download from vsftpd on loopback: the FTP script class of qvs against curl, in the same run.
# A file of MEGABYTES (default 1024) is served by a vsftpd started here (anonymous, passive mode, in a private
# network namespace with only loopback up); qvs downloads it with FTP.download in binary mode, curl with its FTP
# client, each RUNS times (default 3), alternating. Wall time and peak memory come from /usr/bin/time -v; the
# table goes to standard output in the form of bench/RESULTS.md. Needs root (vsftpd chroots, unshare -n).
#
# Usage: bench/ftp.sh [QVS_BINARY] [MEGABYTES] [RUNS]     (defaults: build/qvs, a Release build; 1024; 3)
set -euo pipefail
cd "$(dirname "$0")/.."
qvs_bin=$(realpath "${1:-build/qvs}")
megabytes=${2:-1024}
runs=${3:-3}
[ -x "$qvs_bin" ] || { echo "ftp.sh: no qvs at $qvs_bin" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "ftp.sh: needs root (vsftpd and a network namespace)" >&2; exit 1; }
if [ -z "${QV_FTP_BENCH_INNER:-}" ]; then
  exec env QV_FTP_BENCH_INNER=1 unshare -n "$0" "$qvs_bin" "$megabytes" "$runs"
fi
ip link set lo up

tmp=$(mktemp -d)
chmod 755 "$tmp"
mkdir -p "$tmp/root/pub" "$tmp/empty" "$tmp/out"
chmod 755 "$tmp/root" "$tmp/empty"
chown ftp:ftp "$tmp/root/pub"
# The file's bytes: a repeated random block, so that reading it costs the server little and nothing compresses.
head -c 1048576 /dev/urandom > "$tmp/block"
for _ in $(seq "$megabytes"); do cat "$tmp/block"; done > "$tmp/root/pub/big.bin"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat > "$tmp/vsftpd.conf" <<CONF
listen=YES
listen_address=127.0.0.1
listen_port=$port
background=NO
anonymous_enable=YES
local_enable=NO
anon_root=$tmp/root
no_anon_password=YES
secure_chroot_dir=$tmp/empty
seccomp_sandbox=NO
xferlog_enable=NO
pasv_enable=YES
CONF
/usr/sbin/vsftpd "$tmp/vsftpd.conf" &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -rf "$tmp"' EXIT
for _ in $(seq 50); do (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && break; sleep 0.1; done

cat > "$tmp/get.qvs" <<'QVS'
var f = new FTP("127.0.0.1", arguments[0]);
f.passiveMode = true;
f.connect();
f.type("I");
f.download("pub/big.bin", arguments[1]);
f.disconnect();
QVS

# One timed run: "seconds peak_kB"; the output file is checked against the served one by size.
measure() {
  local log="$tmp/time.log"
  /usr/bin/time -v "$@" > /dev/null 2> "$log"
  local wall rss
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s}' "$log")
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
  [ "$(stat -c %s "$tmp/out/big.bin")" -eq $((megabytes * 1048576)) ] || { echo "ftp.sh: short download" >&2; exit 1; }
  rm -f "$tmp/out/big.bin"
  echo "$wall $rss"
}

best_q=""; best_c=""; rss_q=0; rss_c=0
for _ in $(seq "$runs"); do
  read -r w r < <(measure "$qvs_bin" "$tmp/get.qvs" "$port" "$tmp/out/big.bin")
  best_q=$(awk -v a="$best_q" -v b="$w" 'BEGIN {print (a == "" || b < a) ? b : a}'); rss_q=$((r > rss_q ? r : rss_q))
  read -r w r < <(measure curl -s --disable-epsv -o "$tmp/out/big.bin" "ftp://127.0.0.1:$port/pub/big.bin")
  best_c=$(awk -v a="$best_c" -v b="$w" 'BEGIN {print (a == "" || b < a) ? b : a}'); rss_c=$((r > rss_c ? r : rss_c))
done

awk -v mb="$megabytes" -v q="$best_q" -v c="$best_c" -v rq="$rss_q" -v rc="$rss_c" -v runs="$runs" 'BEGIN {
  printf "| client | best wall (s) of %d | MiB/s | peak RSS (MB) |\n|---|---:|---:|---:|\n", runs
  printf "| qvs FTP.download | %.2f | %.0f | %.1f |\n", q, mb / q, rq / 1024
  printf "| curl | %.2f | %.0f | %.1f |\n", c, mb / c, rc / 1024
  printf "\nqvs throughput / curl throughput: %.2f\n", c / q
}'

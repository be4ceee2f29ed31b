#!/usr/bin/env bash
# net_download.sh - downloads one large file from nginx on loopback with qvs (HTTP.getFile / HTTPS.getFile) and
# with curl, over HTTP and HTTPS, in one run: throughput and peak RSS (GNU time) of each, as a markdown table.
#
#   bench/net_download.sh build/qvs            # 1 GiB
#   SIZE_MIB=256 RUNS=3 bench/net_download.sh build/qvs
#
# Everything runs in a private network namespace with only loopback up (tests/support/in_netns.sh). The file is
# sparse on disk (nginx sends zeros from the page cache), the downloads go to a temporary folder and are deleted
# after each run; the best (fastest) of RUNS runs is reported, with the peak RSS of that run.
set -euo pipefail

qvs=$(realpath "${1:?usage: net_download.sh QVS}")
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${QV_IN_NETNS:-}" ]; then
  exec env QV_IN_NETNS=1 "$here/../tests/support/in_netns.sh" bash "$0" "$qvs"
fi
size_mib=${SIZE_MIB:-1024}
runs=${RUNS:-3}
work=$(mktemp -d)
nginx_pid=""
cleanup() {
  if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www" "$work/logs" "$work/out"
truncate -s "${size_mib}M" "$work/www/big.bin"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1 2>/dev/null
http_port=18461
https_port=18462
cat > "$work/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $work/logs/nginx.pid;
error_log $work/logs/error.log;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  default_type application/octet-stream;
  client_body_temp_path $work/logs/body;
  proxy_temp_path $work/logs/proxy;
  fastcgi_temp_path $work/logs/fastcgi;
  uwsgi_temp_path $work/logs/uwsgi;
  scgi_temp_path $work/logs/scgi;
  server {
    listen 127.0.0.1:$http_port;
    listen 127.0.0.1:$https_port ssl;
    ssl_certificate $work/cert.pem;
    ssl_certificate_key $work/key.pem;
    root $work/www;
  }
}
CONF
nginx -c "$work/nginx.conf" -p "$work" &
nginx_pid=$!
for _ in $(seq 50); do
  if (echo > /dev/tcp/127.0.0.1/$http_port) 2>/dev/null; then break; fi
  sleep 0.1
done

cat > "$work/get.qvs" <<'QVS'
h = arguments[0] == "https" ? new HTTPS : new HTTP;
h.timeout = 60;
h.getFile(arguments[1], arguments[2]);
QVS

# One timed download: prints "seconds peak_kib", or fails when the file is not complete.
measure() {
  local out="$work/out/file.bin"
  rm -f "$out"
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" > /dev/null
  local got
  got=$(stat -c %s "$out")
  if [ "$got" != "$((size_mib * 1024 * 1024))" ]; then
    echo "incomplete download: $got bytes" >&2
    exit 1
  fi
  rm -f "$out"
  cat "$work/time.txt"
}

best() { # best of RUNS: the fastest run's "seconds peak_kib"
  local line best_line="" best_s=""
  for _ in $(seq "$runs"); do
    line=$(measure "$@")
    s=${line% *}
    if [ -z "$best_s" ] || awk -v a="$s" -v b="$best_s" 'BEGIN { exit !(a < b) }'; then
      best_s=$s
      best_line=$line
    fi
  done
  echo "$best_line"
}

echo "| protocol | client | seconds | MiB/s | peak RSS (MiB) |"
echo "|---|---|---:|---:|---:|"
export SSL_CERT_FILE="$work/cert.pem"
for proto in http https; do
  port=$http_port
  [ "$proto" = https ] && port=$https_port
  url="$proto://localhost:$port/big.bin"
  q=$(best "$qvs" "$work/get.qvs" "$proto" "$url" "$work/out/file.bin")
  c=$(best curl -s --cacert "$work/cert.pem" -o "$work/out/file.bin" "$url")
  for row in "qvs $q" "curl $c"; do
    set -- $row
    awk -v p="$proto" -v c="$1" -v s="$2" -v k="$3" -v m="$size_mib" \
      'BEGIN { printf "| %s | %s | %.2f | %.0f | %.1f |\n", p, c, s, (s > 0 ? m / s : 0), k / 1024 }'
  done
done

#!/usr/bin/env bash
# setup.sh - installs, with apt-get, every Debian package the project needs and does not have yet. clang with its
# sanitizer and libFuzzer runtimes (libclang-rt-dev) builds the fuzz targets; llvm brings llvm-symbolizer for
# readable sanitizer reports. zlib and libcrypt are oracles of the checksum and password-hash tests; python3-doc
# gives the HTML scanner tests real pages; time measures the benchmarks' peak memory. The network tests run real
# servers on loopback inside a private network namespace (iproute2 brings lo up): nginx, tinyproxy, vsftpd, dovecot's
# POP3 server, aiosmtpd under the system python3, aria2, with OpenSSL for HTTPS. Xvfb with xclip and xdotool is the
# other side of the clipboard, keyboard and mouse tests; Qt 5 Widgets draws the dialogs. lld links the release qvs
# with its start-up code together. publicsuffix is the list of public suffixes the cookie parser refuses as
# domains; libedit is the line editor of qvs's interactive prompt.
# Quick when everything is present; safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config lld
  googletest libgtest-dev
  libpcre2-dev libffi-dev libicu-dev
  zlib1g-dev libcrypt-dev
  tzdata
  clang libclang-rt-dev llvm
  python3-doc time
  nkf icu-devtools
  libssl-dev openssl iproute2 publicsuffix
  nginx-light tinyproxy vsftpd dovecot-pop3d python3-aiosmtpd aria2 curl
  xvfb xauth xclip xdotool libx11-dev
  qtbase5-dev
  libedit-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  sudo_cmd=""
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

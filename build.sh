#!/usr/bin/env bash
# build.sh - sets up the machine, builds the optimised binaries (build/qvs, build/lofter) and runs the example.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF >/dev/null
cmake --build build -j2
build/qvs "${@:-examples/hello.qvs}"

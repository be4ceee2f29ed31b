#!/usr/bin/env bash
# test.sh - sets up the machine, builds with AddressSanitizer and UndefinedBehaviorSanitizer, runs every test, then
# runs every fuzz target briefly (fuzz/run.sh --brief: a clang build in build-fuzz/ and a few seconds per target).
# Arguments go to ctest; with arguments, or with QV_NO_FUZZ=1, the brief fuzz run is left out.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON >/dev/null
cmake --build build-asan -j2
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest --output-on-failure -j2 --timeout 120 "$@")
if [ $# -eq 0 ] && [ "${QV_NO_FUZZ:-0}" != 1 ]; then
  QV_FUZZ_BRIEF_SECONDS="${QV_FUZZ_BRIEF_SECONDS:-5}" fuzz/run.sh --brief
fi

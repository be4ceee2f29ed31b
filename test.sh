#!/usr/bin/env bash
# test.sh - sets up the machine and runs every test in two passes:
#   1. a build with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/): every test;
#   2. the release build that build.sh ships (build/: static PCRE2 and libffi, the start-up order, the per-thread
#      block pools): the engine, script, runner, native, launcher and host tests again on the shipped binaries;
# then runs every fuzz target briefly (fuzz/run.sh --brief: a clang build in build-fuzz/ and a few seconds per target).
#
# A test that skips itself fails the run: the setup script installs everything the tests need, so a test that cannot
# run is a fault to see, not a pass. QV_ALLOW_SKIPS=1 lets skips pass on a developer's partial machine.
# Arguments go to ctest and only the first pass runs; with arguments, or with QV_NO_FUZZ=1, the fuzz run is left out.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh

# Runs ctest in a build folder with the given arguments; fails on a failed test, and on a skipped one unless skips
# are allowed.
run_ctest() {
  local dir="$1"
  shift
  local log="$dir/ctest.log"
  (cd "$dir" && ctest --output-on-failure -j2 --timeout 120 "$@") 2>&1 | tee "$log"
  if grep -q '(Skipped)$' "$log"; then
    if [ "${QV_ALLOW_SKIPS:-0}" = 1 ]; then
      echo "test.sh: tests were skipped (allowed by QV_ALLOW_SKIPS=1)" >&2
    else
      echo "test.sh: these tests could not run, which counts as a failure (QV_ALLOW_SKIPS=1 allows it):" >&2
      grep '(Skipped)$' "$log" >&2
      return 1
    fi
  fi
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON >/dev/null
cmake --build build-asan -j2
run_ctest build-asan "$@"
[ $# -eq 0 ] || exit 0

# The tests that meet the engine, its allocator and the shipped programs; the network, X and automation tests run
# once, in the first pass.
release_labels='^(script_tests|runner_tests|core_tests|engine_tests|builtins_tests|front_tests|regex_tests'
release_labels+='|native_tests|launcher_tests|launch_form_tests|host_tests|wsh_tests|text_tests|util_tests'
release_labels+='|platform_tests)$'
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=ON >/dev/null
cmake --build build -j2
run_ctest build -L "$release_labels"

if [ "${QV_NO_FUZZ:-0}" != 1 ]; then
  QV_FUZZ_BRIEF_SECONDS="${QV_FUZZ_BRIEF_SECONDS:-5}" fuzz/run.sh --brief
fi

#!/usr/bin/env bash
# run.sh - builds the libFuzzer targets in build-fuzz/ (clang) and runs them.
#
#   fuzz/run.sh [-t SECONDS] [-k] [TARGET...]   fuzz each TARGET (default: all) for SECONDS (default 60), one after
#                                                the other, one process at a time
#   fuzz/run.sh --brief                          the check CI runs: every target for a few seconds from its committed
#                                                corpus with a fixed seed; fails on any crash, leak, sanitizer report,
#                                                timeout or memory overrun
#   fuzz/run.sh --merge [TARGET...]              adds to fuzz/corpus/TARGET/ the inputs of build-fuzz/corpus/TARGET/
#                                                that reach code the committed corpus does not
#   fuzz/run.sh --list                           lists the targets
#
# A normal run stops a target at its first failure, as libFuzzer does; -k keeps going (libFuzzer's fork mode with
# one worker) and collects every failure. Each run grows the working corpus build-fuzz/corpus/TARGET/ (seeded
# from the committed one) and writes failing inputs to build-fuzz/artifacts/TARGET/. Targets run inside an empty
# folder, build-fuzz/work/, so a fuzzed "import" finds no library.
#
# Reproduce a failure:  build-fuzz/fuzz/fuzz_TARGET build-fuzz/artifacts/TARGET/crash-...
# For the script targets, QV_FUZZ_ECHO=1 shows the script's output and how its run ended; for the program
# generator, build-fuzz/fuzz/program_gen --decode FILE prints the program an input stands for.
#
# Environment: QV_FUZZ_JOBS (build parallelism, default 2), QV_FUZZ_BRIEF_SECONDS (default 8).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/build-fuzz"

all_targets=(lexer parser script regexp format format_float codecs dates html http jconvert mail ftp_listing replies ini json json_value program)

usage() { sed -n '3,21p' "$0" | sed 's/^# \{0,1\}//'; }

seconds=60
keep_going=0
mode=run
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    -t) seconds="$2"; shift 2 ;;
    -k) keep_going=1; shift ;;
    --brief) mode=brief; shift ;;
    --merge) mode=merge; shift ;;
    --list) printf '%s\n' "${all_targets[@]}"; exit 0 ;;
    -h|--help) usage; exit 0 ;;
    -*) echo "run.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")
for t in "${targets[@]}"; do
  if [[ ! " ${all_targets[*]} " == *" $t "* ]]; then
    echo "run.sh: no target $t (targets: ${all_targets[*]})" >&2
    exit 2
  fi
done

# The options of each target: input length, dictionary, and further seed folders read but never written.
target_options() {
  local t="$1"
  case "$t" in
    lexer|parser) echo "-max_len=4096 -dict=$root/fuzz/qvscript.dict" ;;
    script) echo "-max_len=4096 -dict=$root/fuzz/qvscript.dict" ;;
    program) echo "-max_len=1024 -len_control=0" ;;
    regexp) echo "-max_len=1024" ;;
    format) echo "-max_len=1024" ;;
    format_float) echo "-max_len=256" ;;
    codecs) echo "-max_len=4096" ;;
    dates) echo "-max_len=256" ;;
    html) echo "-max_len=4096 -dict=$root/fuzz/html.dict" ;;
    jconvert) echo "-max_len=2048" ;;
  esac
}
extra_seeds() {
  case "$1" in
    lexer|parser) echo "$root/fuzz/corpus/script" ;;
  esac
}

build_targets() {
  if ! command -v clang++ >/dev/null 2>&1; then
    echo "run.sh: clang++ is missing (scripts/setup.sh installs it)" >&2
    exit 1
  fi
  if [ ! -f "$build/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_FUZZ=ON \
      -DQV_TESTS=OFF >/dev/null
  fi
  cmake --build "$build" -j "${QV_FUZZ_JOBS:-2}" --target fuzzers program_gen
}

# Sanitizer settings for every run: leaks count, undefined behaviour stops the run, reports are symbolized.
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ] && command -v llvm-symbolizer >/dev/null 2>&1; then
  export ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer)
fi

# Options every libFuzzer run gets: one worker, a timeout per input well above the script host's own two seconds,
# the usual memory limit, and leak detection.
common="-timeout=20 -rss_limit_mb=2048 -detect_leaks=1 -print_final_stats=1"

build_targets
mkdir -p "$build/work" "$build/corpus" "$build/artifacts" "$build/logs"
cd "$build/work"

case "$mode" in
  brief)
    brief_seconds="${QV_FUZZ_BRIEF_SECONDS:-8}"
    failed=()
    for t in "${targets[@]}"; do
      scratch=$(mktemp -d)
      log="$build/logs/brief-$t.log"
      mkdir -p "$build/artifacts/$t"
      # The committed corpus is read, never written; new inputs go to a scratch folder thrown away afterwards.
      # shellcheck disable=SC2046
      if "$build/fuzz/fuzz_$t" $common $(target_options "$t") -seed=1 -max_total_time="$brief_seconds" \
          -artifact_prefix="$build/artifacts/$t/" "$scratch" "$root/fuzz/corpus/$t" $(extra_seeds "$t") \
          >"$log" 2>&1; then
        echo "fuzz $t: ok ($(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs)"
      else
        echo "fuzz $t: FAILED, see $log" >&2
        grep -E -A20 'ERROR: |runtime error|invariant broken|Assertion|==ERROR' "$log" | head -40 >&2 || true
        failed+=("$t")
      fi
      rm -rf "$scratch"
    done
    echo "fuzz: $(( ${#targets[@]} - ${#failed[@]} )) passed, ${#failed[@]} failed"
    if [ ${#failed[@]} -gt 0 ]; then
      echo "fuzz: failures in ${failed[*]}" >&2
      exit 1
    fi
    ;;
  merge)
    for t in "${targets[@]}"; do
      mkdir -p "$root/fuzz/corpus/$t" "$build/corpus/$t"
      # shellcheck disable=SC2046
      "$build/fuzz/fuzz_$t" $(target_options "$t") -merge=1 "$root/fuzz/corpus/$t" "$build/corpus/$t" \
        >"$build/logs/merge-$t.log" 2>&1
      echo "merge $t: $(ls "$root/fuzz/corpus/$t" | wc -l) inputs in fuzz/corpus/$t"
    done
    ;;
  run)
    for t in "${targets[@]}"; do
      mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
      log="$build/logs/run-$t.log"
      fork=""
      if [ "$keep_going" = 1 ]; then
        fork="-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1"
      fi
      echo "fuzz $t: ${seconds}s, log in $log"
      status=0
      # shellcheck disable=SC2046
      "$build/fuzz/fuzz_$t" $common $(target_options "$t") $fork -max_total_time="$seconds" \
        -artifact_prefix="$build/artifacts/$t/" "$build/corpus/$t" "$root/fuzz/corpus/$t" $(extra_seeds "$t") \
        >"$log" 2>&1 || status=$?
      grep -E 'stat::number_of_executed_units|stat::peak_rss_mb|cov: .*ft:' "$log" | tail -3 || true
      if [ "$status" != 0 ]; then
        echo "fuzz $t: stopped with status $status, inputs in $build/artifacts/$t/" >&2
      fi
      n=$(find "$build/artifacts/$t" -type f | wc -l)
      [ "$n" = 0 ] || echo "fuzz $t: $n failing inputs in $build/artifacts/$t/"
    done
    ;;
esac

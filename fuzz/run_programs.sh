#!/usr/bin/env bash
# run_programs.sh - writes programs with program_gen and runs each through the sanitizer build of qvs
# (build-asan/qvs, as ./test.sh builds it), keeping those that crash, hang or make a sanitizer report.
#
#   fuzz/run_programs.sh [-n COUNT] [-s SEED] [-t SECONDS] [--known]
#
# COUNT programs (default 500) from random bytes seeded with SEED (default: the time), each allowed SECONDS
# (default 60). A timeout needs a look: an endless loop, or honest slow work (a script comparator sorting an array
# that a generated index made 65536 items long takes minutes under the sanitizers). --known lets in the constructs that meet known faults (program_gen --known-faults lists them).
# Programs that fail land in build-fuzz/programs/failed/ with their output beside them (NAME.qvs, NAME.err);
# a summary line per class is printed at the end. A run that ends with "out of memory" from the sanitizer's
# allocator is counted apart: qvs has no heap budget, and a program may ask for a 2^31-item array.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

count=500
seed=$(date +%s)
seconds=60
known=""
while [ $# -gt 0 ]; do
  case "$1" in
    -n) count="$2"; shift 2 ;;
    -s) seed="$2"; shift 2 ;;
    -t) seconds="$2"; shift 2 ;;
    --known) known="--known"; shift ;;
    -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run_programs.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

qvs="$root/build-asan/qvs"
if [ ! -x "$qvs" ]; then
  cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON >/dev/null
fi
cmake --build "$root/build-asan" -j2 --target qvs >/dev/null
gen="$root/build-fuzz/fuzz/program_gen"
if [ ! -f "$root/build-fuzz/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_FUZZ=ON \
    -DQV_TESTS=OFF >/dev/null
fi
cmake --build "$root/build-fuzz" -j2 --target program_gen >/dev/null

work="$root/build-fuzz/programs"
batch="$work/batch-$seed"
failed="$work/failed"
mkdir -p "$batch" "$failed"
"$gen" $known --seed "$seed" --count "$count" --out "$batch"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1:max_allocation_size_mb=1024
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if command -v llvm-symbolizer >/dev/null 2>&1; then
  export ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer)
fi

declare -A classes=()
cd "$batch"
for program in prog-*.qvs; do
  name="${program%.qvs}"
  status=0
  timeout -s KILL "$seconds" "$qvs" "$program" >"$name.out" 2>"$name.err" </dev/null || status=$?
  class=ok
  if grep -q "AddressSanitizer: out of memory\|allocator is out of memory\|allocation-size-too-big\|requested allocation size" "$name.err"; then
    class=memory
  elif grep -q "ERROR: AddressSanitizer\|ERROR: LeakSanitizer\|runtime error:" "$name.err"; then
    class=sanitizer
  elif [ "$status" = 137 ]; then
    class=timeout
  elif [ "$status" -gt 128 ]; then
    class=signal
  fi
  classes[$class]=$(( ${classes[$class]:-0} + 1 ))
  if [ "$class" = ok ] || [ "$class" = memory ]; then
    rm -f "$name.out" "$name.err" "$program"
  else
    mv "$program" "$failed/$class-$name.qvs"
    mv "$name.err" "$failed/$class-$name.err"
    rm -f "$name.out"
  fi
done
cd "$work"
rmdir "$batch" 2>/dev/null || true

for class in "${!classes[@]}"; do
  echo "programs $class: ${classes[$class]}"
done
bad=$(( ${classes[sanitizer]:-0} + ${classes[timeout]:-0} + ${classes[signal]:-0} ))
if [ "$bad" -gt 0 ]; then
  echo "run_programs: $bad failing programs in $failed/" >&2
  exit 1
fi

#!/usr/bin/env bash
# Builds the libFuzzer harnesses of tests/fuzz with clang into build-fuzz/ and
# runs each for a few seconds from its seed corpus; fails when one of them
# finds a fault. Without clang++ it says so and skips.
#   QUORVAN_FUZZ_SECONDS  seconds per harness (default 6)
#   QUORVAN_FUZZ_ONLY     run only the harnesses whose names are listed
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is missing, the fuzz harnesses are skipped"
  exit 0
fi

build=build-fuzz
seconds=${QUORVAN_FUZZ_SECONDS:-6}
CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVAN_FUZZ=ON \
  -DQUORVAN_TESTS=OFF -DQUORVAN_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$build/artifacts" "$build/logs"
failed=()
for bin in "$build"/tests/fuzz/fuzz_*; do
  name=$(basename "$bin")
  name=${name#fuzz_}
  if [ -n "${QUORVAN_FUZZ_ONLY:-}" ] && [[ " $QUORVAN_FUZZ_ONLY " != *" $name "* ]]; then
    continue
  fi
  # New inputs go to the build folder; the seeds in the tree stay as they are.
  work="$build/corpus/$name"
  mkdir -p "$work"
  log="$build/logs/$name.log"
  if "$bin" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$name-" "$work" "tests/fuzz/corpus/$name" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz: $name, ${runs:-?} inputs in ${seconds} s, no fault"
  else
    echo "fuzz: $name FOUND A FAULT (log $log, input in $build/artifacts/):" >&2
    grep -E -A 30 'ERROR|fuzz check failed|runtime error|deadly signal' "$log" | head -50 >&2 || tail -40 "$log" >&2
    failed+=("$name")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: faults found by ${failed[*]}" >&2
  exit 1
fi

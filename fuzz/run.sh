#!/usr/bin/env bash
# Builds the fuzz target (clang, libFuzzer) and runs it on a copy of the seed corpus for a bounded
# time. Any failed property, sanitizer report or crash fails the run; its input is left in the
# work folder. Usage: fuzz/run.sh [SECONDS]    (default 120)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-120}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" >/dev/null
work=$(mktemp -d)
cp fuzz/corpus/* "$work/"
log="$work/fuzz.log"
root=$(pwd)
if ! (cd "$work" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$root/build-fuzz/fuzz/fuzz_nullscore" -max_total_time="$seconds" -max_len=40000 \
    -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 "$work" >"$log" 2>&1); then
  tail -n 60 "$log"
  echo "fuzzing found a fault; inputs and log are in $work" >&2
  exit 1
fi
grep -E "^Done|stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb)" "$log"
rm -rf "$work"

#!/usr/bin/env bash
# Builds the release binary and the byte-at-a-time reference, generates the inputs (about 1.3 GiB,
# in BENCH_DIR or a temporary folder) and prints the table of measurements.
# Usage: bench/run.sh [RUNS] [small]   ("small": only the short-file rows; needs python3, taskset
# and /usr/bin/time: apt-get install time)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DNULLSCORE_BENCHMARKS=ON >/dev/null
cmake --build build -j --target nullscore getc_reference >/dev/null
. bench/work_dir.sh
python3 bench/measure.py build "$work" "${1:-7}" "${2:-}"

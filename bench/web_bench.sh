#!/usr/bin/env bash
# The page against the command-line tool on a 256 MiB text-like file (not a test: figures only).
# Builds the release binary and the page, writes the file (in BENCH_DIR or a temporary folder) and
# runs bench/web_bench.mjs. Needs what .ci/setup installs, python3 and taskset.
# Usage: bench/web_bench.sh [RUNS] [MIB]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j --target nullscore >/dev/null
cmake -S . -B build-web --toolchain cmake/wasm32-wasi.cmake >/dev/null
cmake --build build-web >/dev/null
. bench/work_dir.sh
mib=${2:-256}
[ -f "$work/text-$mib.txt" ] || python3 bench/make_text.py "$mib" "$work/text-$mib.txt"
node bench/web_bench.mjs build-web/nullscore.html build/nullscore "$work/text-$mib.txt" "${1:-5}"

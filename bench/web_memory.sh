#!/usr/bin/env bash
# The browser's peak memory while the page counts text-like files of growing size (not a test:
# figures only). Builds the page, writes the files (in BENCH_DIR or a temporary folder; 5.3 GiB for
# the default sizes) and runs bench/web_memory.mjs. Needs what .ci/setup installs and python3.
# Usage: bench/web_memory.sh [MIB...]   (default: 64 256 1024 4096)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-web --toolchain cmake/wasm32-wasi.cmake >/dev/null
cmake --build build-web >/dev/null
. bench/work_dir.sh
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(64 256 1024 4096)
files=()
for mib in "${sizes[@]}"; do
  [ -f "$work/text-$mib.txt" ] || python3 bench/make_text.py "$mib" "$work/text-$mib.txt"
  files+=("$work/text-$mib.txt")
done
# Read once first, so that every file comes from the page cache.
cat "${files[@]}" >/dev/null
node bench/web_memory.mjs build-web/nullscore.html "${files[@]}"

#!/usr/bin/env bash
# Times the release build on a 100 MiB text-like file, read from the page cache, output discarded.
# Usage: bench/run.sh [SIZE_IN_MIB]   (needs hyperfine: apt-get install hyperfine)
set -euo pipefail
cd "$(dirname "$0")/.."
mib=${1:-100}
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j --target nullscore >/dev/null
input=$(mktemp -d)/text-${mib}mib.txt
trap 'rm -rf "$(dirname "$input")"' EXIT
python3 bench/make_text.py "$mib" "$input"
cat "$input" >/dev/null
hyperfine --warmup 2 --runs 10 -N \
  --command-name "cat (reading alone)" "cat $input" \
  --command-name "nullscore" "build/nullscore $input"

# Sourced by the benchmark scripts: sets `work` to the folder for their inputs, BENCH_DIR if given
# (made if missing, kept afterwards, so that inputs are written once), else a temporary folder
# removed at exit.
work=${BENCH_DIR:-}
if [ -z "$work" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"

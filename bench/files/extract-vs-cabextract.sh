#!/usr/bin/env bash
# Times the file step's extraction pass against cabextract on the same cabinets, in the same run:
# about 200 MB of mixed files in one MSZIP package, then 25,000, 50,000 and 100,000 small files (the
# pass should grow linearly with the files). Prints per case the median wall times, their ratio and
# both peak memories. Inputs are generated in a temporary folder and removed at the end.
#
# Usage: bench/files/extract-vs-cabextract.sh BENCH [RUNS]
#   BENCH  file_step_bench of an optimised build (build/bench/bench/file_step_bench)
set -euo pipefail
bench=$(realpath "$1")
runs=${2:-3}
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$here/../pack/make-inputs.py" mixed "$work/mixed"
mkdir "$work/run"
"$bench" "$work/mixed/data/c" "$work/run" 1000000000 "$runs"
rm -rf "$work/mixed" "$work/run"

python3 "$here/../pack/make-inputs.py" small "$work/small"
for files in 25000 50000 100000; do
  mkdir "$work/run"
  "$bench" "$work/small/data/c" "$work/run" "$files" "$runs"
  rm -rf "$work/run"
done

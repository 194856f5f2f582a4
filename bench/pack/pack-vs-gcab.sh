#!/usr/bin/env bash
# Times `tessaly pack` against `gcab -cz` on the same files, in the same run: about 200 MB of
# mixed files, then 100,000 small files. Prints each tool's wall time, the ratio and the output
# sizes. The inputs are generated in a temporary folder and removed at the end.
#
# Usage: bench/pack/pack-vs-gcab.sh TESSALY ENGINE [RUNS]
#   TESSALY  the tessaly program of an optimised build (build/release/tools/tessaly/tessaly)
#   ENGINE   the setup engine to append to (build/release/tools/setup/tessaly-setup; stripped here)
set -euo pipefail
tessaly=$(realpath "$1")
engine=$2
runs=${3:-3}
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
strip -o "$work/engine" "$engine"

seconds() {  # runs the command, prints its wall time in seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

source "$here/../lib.sh"

bench() {  # kind
  local kind=$1 project=$work/$1
  python3 "$here/make-inputs.py" "$kind" "$project"
  local files bytes
  files=$(find "$project/data" -type f | wc -l)
  bytes=$(du -sb "$project/data" | cut -f1)
  local pack_times=() gcab_times=()
  for ((i = 0; i < runs; i++)); do
    rm -rf "$work/out" "$work/gcab.cab"
    pack_times+=("$(seconds "$tessaly" pack "$project" --output "$work/out" --stub "$work/engine")")
    # gcab adds the folder's files itself: 100,000 names exceed a command line.
    gcab_times+=("$(cd "$project/data" && seconds gcab -cz "$work/gcab.cab" c)")
  done
  local pack_time gcab_time
  pack_time=$(printf '%s\n' "${pack_times[@]}" | bench_median 1)
  gcab_time=$(printf '%s\n' "${gcab_times[@]}" | bench_median 1)
  local pack_size gcab_size
  # The setup program (engine included) and, past 65535 files, the later cabinets of its set.
  pack_size=$(cat "$work/out"/* | wc -c)
  gcab_size=$(stat -c %s "$work/gcab.cab")
  printf '%-6s %7d files %11d bytes | tessaly pack %7.2f s %11d bytes | gcab -cz %7.2f s %11d bytes | time ratio %.2f, size ratio %.4f\n' \
    "$kind" "$files" "$bytes" "$pack_time" "$pack_size" "$gcab_time" "$gcab_size" \
    "$(echo "$pack_time / $gcab_time" | bc -l)" "$(echo "$pack_size / $gcab_size" | bc -l)"
  rm -rf "$project" "$work/out" "$work/gcab.cab"
}

bench mixed
bench small

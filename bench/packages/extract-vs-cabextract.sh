#!/usr/bin/env bash
# Times `tessaly package extract` (the unpacker library the setup programs carry, through
# TxoUnpacker) against `cabextract` on the same cabinets, in the same run: a package of about
# 200 MB of mixed files in MSZIP, then packages of 25,000, 50,000 and 100,000 small files (the
# last a set of cabinets). Prints wall time and peak memory of both, and their ratios. The big
# package is a .xop file left unscrambled, so that cabextract reads the very bytes the unpacker
# reads. The inputs are generated in a temporary folder and removed at the end.
#
# Usage: bench/packages/extract-vs-cabextract.sh TESSALY [RUNS [CASE ...]]
#   TESSALY  the tessaly program of an optimised build (build/release/tools/tessaly/tessaly)
#   CASE     mixed, 25000, 50000 or 100000 (default: all four)
set -euo pipefail
tessaly=$(realpath "$1")
runs=${2:-3}
cases=("${@:3}")
[ ${#cases[@]} -eq 0 ] && cases=(mixed 25000 50000 100000)
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEPREFIX=$work/machine
printf '\177ELF stand-in engine. Usage: tessaly-setup [/s]\n' >"$work/engine"

# Runs a command; prints its wall time in seconds and its peak memory in KB.
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  cat "$work/time"
}

source "$here/../lib.sh"

# The benchmark's project with its files in the package "Big" (Big.xop, Big-2.cab, ...).
make_project() {  # kind, files (small only), folder
  python3 - "$here/../pack/make-inputs.py" "$1" "$2" "$3" <<'PY'
import importlib.util, os, random, sys
spec = importlib.util.spec_from_file_location("inputs", sys.argv[1])
inputs = importlib.util.module_from_spec(spec)
sys.argv = [sys.argv[1], sys.argv[2], sys.argv[4], sys.argv[3]]
if sys.argv[1] == "small":
    # make-inputs.py writes 100,000 small files; the count is taken from here instead.
    source = open(spec.origin).read().replace("range(100000)", "range(%d)" % int(sys.argv[3]))
    exec(compile(source.replace("main()\n", ""), spec.origin, "exec"), inputs.__dict__)
else:
    exec(compile(open(spec.origin).read().replace("main()\n", ""), spec.origin, "exec"), inputs.__dict__)
inputs.main()
root = sys.argv[2]
os.makedirs(os.path.join(root, "packages", "Big"))
os.rename(os.path.join(root, "data"), os.path.join(root, "packages", "Big", "data"))
with open(os.path.join(root, "main.xml"), "wb") as f:
    f.write(b'<xo2project><components><component id="c" package="Big"/></components></xo2project>')
PY
}

bench() {  # label, kind, files
  local label=$1 kind=$2 count=$3 project=$work/project
  make_project "$kind" "$count" "$project"
  "$tessaly" pack "$project" --output "$work/pkg" --stub "$work/engine" >/dev/null
  local cabinets bytes
  cabinets=$(ls "$work/pkg" | grep -c '^Big')
  bytes=$(du -sb "$project/packages/Big/data" | cut -f1)
  local ours=() theirs=() ours_mem=() theirs_mem=()
  for ((i = 0; i < runs; i++)); do
    rm -rf "$work/a" "$work/b"
    read -r t m < <(measure "$tessaly" package extract "$work/pkg/Big.xop" -o "$work/a")
    ours+=("$t") ours_mem+=("$m")
    mkdir -p "$work/b"
    read -r t m < <(measure cabextract -q -d "$work/b" "$work/pkg/Big.xop")
    theirs+=("$t") theirs_mem+=("$m")
  done
  diff -rq "$work/a" "$work/b" >/dev/null || { echo "$label: the extracted files differ" >&2; exit 1; }
  local a b am bm
  a=$(printf '%s\n' "${ours[@]}" | bench_median 1)
  b=$(printf '%s\n' "${theirs[@]}" | bench_median 1)
  am=$(printf '%s\n' "${ours_mem[@]}" | bench_median 1)
  bm=$(printf '%s\n' "${theirs_mem[@]}" | bench_median 1)
  local files
  files=$(find "$work/a" -type f | wc -l)
  printf '%-12s %7d files %11d bytes %2d cabinets | unpacker %7.2f s %7d KB | cabextract %7.2f s %7d KB | time ratio %.2f | unpacker per 1000 files %.3f s\n' \
    "$label" "$files" "$bytes" "$cabinets" "$a" "$am" "$b" "$bm" \
    "$(echo "$a / $b" | bc -l)" "$(echo "$a * 1000 / $files" | bc -l)"
  rm -rf "$project" "$work/pkg" "$work/a" "$work/b"
}

for case in "${cases[@]}"; do
  case $case in
    mixed) bench "mixed-200MB" mixed 1 ;;
    *) bench "small-$((case / 1000))k" small "$case" ;;
  esac
done

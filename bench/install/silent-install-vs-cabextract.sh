#!/usr/bin/env bash
# Times a full silent installation of a package made by `tessaly pack` against `cabextract` of the
# same cabinet into a folder: about 200 MB of mixed files in one MSZIP package, then 100,000 small
# files. The installation is the whole setup program's run on a fresh machine folder (package
# checks, presetup, project, selection, the file step, the uninstall log and registration); its
# data lie in a .xop package, whose cabinet set cabextract reads as it is. Prints per case the wall
# times, their ratio and both peak memories (/usr/bin/time -v). Inputs are generated in a temporary
# folder and removed at the end.
#
# Usage: bench/install/silent-install-vs-cabextract.sh [BUILD] [RUNS]
#   BUILD  an optimised build tree (default: build/release)
#   RUNS   runs of each command per case; the median is printed (default: 1)
# BENCH_CASES chooses the cases ("mixed small" by default). The work folder is made in TMPDIR: on
# a noisy disk, TMPDIR=/dev/shm keeps the disk out of the figures.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
build=$(realpath "${1:-$here/../../build/release}")
runs=${2:-1}
tessaly=$build/tools/tessaly/tessaly
for program in "$tessaly" "$build/tools/setup/tessaly-setup"; do
  [ -x "$program" ] || { echo "missing $program: build the release preset first" >&2; exit 2; }
done
command -v cabextract >/dev/null || { echo "cabextract is not installed" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/../lib.sh"
strip -o "$work/engine" "$build/tools/setup/tessaly-setup"

# A fresh machine whose Z: drive leads only to the packages (at their host path).
fresh_machine() {
  rm -rf "$work/machine" "$work/decoy"
  export WINEPREFIX=$work/machine
  "$tessaly" machine init >/dev/null
  mkdir -p "$work/decoy$(dirname "$work/out")"
  ln -s "$work/out" "$work/decoy$work/out"
  ln -sfn "$work/decoy" "$WINEPREFIX/dosdevices/z:"
}

bench() {  # kind
  local kind=$1 inputs=$work/inputs project=$work/project
  python3 "$here/../pack/make-inputs.py" "$kind" "$inputs"
  mkdir -p "$project/packages/Data"
  mv "$inputs/data" "$project/packages/Data/data"
  rm -rf "$inputs"
  bench_write_project "$project"
  local files bytes
  files=$(find "$project/packages/Data/data" -type f | wc -l)
  bytes=$(du -sb "$project/packages/Data/data" | cut -f1)
  "$tessaly" pack "$project" --stub "$work/engine" --output "$work/out" --compression mszip >/dev/null
  rm -rf "$project"

  local install_runs=() cab_runs=() result
  for ((i = 0; i < runs; i++)); do
    fresh_machine
    result=$(bench_timed "$work/out/setup" /s)
    local installed
    installed=$(find "$WINEPREFIX/drive_c/Program Files/Bench" -type f ! -name install.log ! -name '*.sss' ! -name Uninstall.exe | wc -l)
    [ "$installed" -eq "$files" ] || { echo "the installation put $installed of $files files in place" >&2; exit 1; }
    install_runs+=("$result")
    rm -rf "$work/machine"

    rm -rf "$work/cabextract"
    cab_runs+=("$(bench_timed cabextract -q -d "$work/cabextract" "$work/out/Data.xop")")
    rm -rf "$work/cabextract"
  done
  local install cab
  install=$(printf '%s\n' "${install_runs[@]}" | bench_median)
  cab=$(printf '%s\n' "${cab_runs[@]}" | bench_median)
  # The medians of the CPU times, apart from those of the wall times: the machine may be shared.
  local install_cpu cab_cpu
  install_cpu=$(printf '%s\n' "${install_runs[@]}" | bench_median 3)
  cab_cpu=$(printf '%s\n' "${cab_runs[@]}" | bench_median 3)
  read -r install_s install_kb _ <<<"$install"
  read -r cab_s cab_kb _ <<<"$cab"
  printf '%-5s %6d files %10d bytes | silent install %7.2f s (cpu %.2f), peak %7d KB | cabextract %7.2f s (cpu %.2f), peak %7d KB | ratio %.2f (cpu %.2f)\n' \
    "$kind" "$files" "$bytes" "$install_s" "$install_cpu" "$install_kb" "$cab_s" "$cab_cpu" "$cab_kb" \
    "$(bench_ratio "$install_s" "$cab_s")" "$(bench_ratio "$install_cpu" "$cab_cpu")"
  rm -rf "$work/out"
}

for kind in ${BENCH_CASES:-mixed small}; do bench "$kind"; done

#!/usr/bin/env bash
# Builds the fuzz targets (the "fuzz" preset: clang, libFuzzer, ASan + UBSan), and only them, then
# runs each one for a while on a copy of its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'USAGE'
Usage: scripts/fuzz.sh SECONDS [TARGET ...]

Builds the fuzz targets (only them) with the "fuzz" preset and runs each TARGET (default: all) for SECONDS,
one after the other, starting from a copy of fuzz/corpus/TARGET with fuzz/dict/TARGET.dict; the
inputs a run finds stay in a scratch folder, so the repository's corpus does not grow.

Targets: xml_project ini wine_registry expression bitmap pe_version command_line registry_path font_name
         inflate decimal_text launch_text install_actions cabinet package_trailer package_database autoexec plugin_commands file_target
         uninstall_log project_check language_texts journal

A finding (a crash, a sanitizer report, a failed check, a leak, a slow or oversized unit) is
saved as build/fuzz/findings/TARGET-crash-... (or $TESSALY_FUZZ_FINDINGS/...) with the run's log
beside it; reproduce it with build/fuzz/fuzz/fuzz_TARGET FILE.

Exit status: 0 no finding, 1 a finding in some target (every target still runs), 2 usage,
3 the build failed.
USAGE
}

all_targets=(xml_project ini wine_registry expression bitmap pe_version command_line registry_path font_name
             inflate decimal_text launch_text install_actions cabinet package_trailer package_database autoexec plugin_commands file_target
             uninstall_log project_check language_texts journal)

# Input size limits per target: room for every structure the reader knows, small enough that
# each execution stays quick.
declare -A max_len=(
  [xml_project]=4096 [ini]=4096 [wine_registry]=4096 [expression]=2048
  [bitmap]=16384 [pe_version]=8192 [command_line]=1024 [registry_path]=1024
  [font_name]=16384 [inflate]=16384 [decimal_text]=1024 [launch_text]=1024 [install_actions]=4096 [cabinet]=16384
  [package_trailer]=8192 [package_database]=4096 [autoexec]=4096 [plugin_commands]=4096 [file_target]=1024
  [uninstall_log]=4096 [project_check]=4096 [language_texts]=4096 [journal]=4096
)

if [ $# -ge 1 ] && { [ "$1" = "--help" ] || [ "$1" = "-h" ]; }; then usage; exit 0; fi
if [ $# -lt 1 ] || ! [[ "$1" =~ ^[1-9][0-9]*$ ]]; then
  echo "fuzz.sh: give the seconds per target as a positive whole number" >&2
  usage >&2
  exit 2
fi
seconds=$1
shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")
for target in "${targets[@]}"; do
  if [ -z "${max_len[$target]+set}" ]; then
    echo "fuzz.sh: unknown target '$target' (known: ${all_targets[*]})" >&2
    exit 2
  fi
done

scripts/deps.sh
if ! { cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target fuzzers -j "$(nproc)"; }; then
  echo "fuzz.sh: the fuzz build failed" >&2
  exit 3
fi

findings=${TESSALY_FUZZ_FINDINGS:-$PWD/build/fuzz/findings}
mkdir -p "$findings"
findings=$(cd "$findings" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tessaly-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failed=()
for target in "${targets[@]}"; do
  corpus="$scratch/corpus/$target"
  mkdir -p "$corpus" "$scratch/tmp"
  cp fuzz/corpus/"$target"/* "$corpus"/
  log="$scratch/$target.log"
  echo "== fuzz_$target for ${seconds}s"
  status=0
  # The targets make their scratch machines under TMPDIR, inside the scratch folder.
  TMPDIR="$scratch/tmp" UBSAN_OPTIONS=print_stacktrace=1 \
    build/fuzz/fuzz/fuzz_"$target" "$corpus" -dict="fuzz/dict/$target.dict" \
      -max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$findings/$target-" >"$log" 2>&1 || status=$?
  grep -E '^stat::number_of_executed_units' "$log" || true
  if [ "$status" -ne 0 ]; then
    cp "$log" "$findings/$target.log"
    echo "FINDING in fuzz_$target (exit $status): log $findings/$target.log" >&2
    grep -E '^(==[0-9]+==ERROR|SUMMARY|fuzz target:|artifact_prefix|Test unit written)' "$log" | head -5 >&2 || true
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: findings in: ${failed[*]} (saved in $findings)" >&2
  exit 1
fi
echo "fuzz.sh: no finding"

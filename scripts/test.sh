#!/usr/bin/env bash
# Installs what is missing, builds Tessaly with GCC twice (optimised, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs the whole test suite in both builds; cross-builds it for
# Windows and runs those tests under Wine; builds the whole tree with clang and ThreadSanitizer
# (which is also the check that the tree builds with clang under -Werror) and runs its tests; then
# builds the fuzz targets and runs each one briefly. Each stage's time is printed as it ends.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
  echo "Usage: scripts/test.sh"
  echo "Builds the release, asan, windows and tsan presets and runs every test (the Windows ones"
  echo "under Wine, the tsan ones under ThreadSanitizer), then builds the fuzz targets and runs each"
  echo "for 10 s. Prints each stage's time in seconds."
  echo "Exit status: 0 all passed, nonzero otherwise."
  exit 0
fi

stage_start=$SECONDS
stage() {
  local now=$SECONDS
  [ -n "${stage_name:-}" ] && echo "== $stage_name: $((now - stage_start)) s"
  stage_name=$1
  stage_start=$now
  [ -n "$stage_name" ] && echo "== $stage_name"
  return 0
}

stage deps
scripts/deps.sh
jobs=$(nproc)
# The tsan tree builds everything, tests included: clang's -Werror check of the whole tree.
for preset in release asan windows tsan; do
  stage "$preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  stage "$preset tests"
  ctest --preset "$preset" -j "$jobs"
done
# The fuzz preset builds only the fuzz targets (and the libraries they reach).
stage "fuzz build and targets"
scripts/fuzz.sh 10
stage ""
echo "== all stages: $SECONDS s"

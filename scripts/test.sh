#!/usr/bin/env bash
# Installs what is missing, builds Tessaly twice (optimised, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs the whole test suite in both builds; cross-builds it for
# Windows and runs those tests under Wine; then builds the whole tree again with clang for the fuzz
# targets and runs each target briefly.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
  echo "Usage: scripts/test.sh"
  echo "Builds the release, asan, windows and fuzz presets, runs every test (the Windows ones under"
  echo "Wine), and each fuzz target for 10 s."
  echo "Exit status: 0 all passed, nonzero otherwise."
  exit 0
fi

scripts/deps.sh
jobs=$(nproc)
for preset in release asan; do
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset tests"
  ctest --preset "$preset" -j "$jobs"
done
# The Windows build, cross-compiled, with its tests under Wine.
echo "== windows build"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
echo "== windows tests"
ctest --preset windows -j "$jobs"
# The whole tree, tests included, must also build with clang under -Werror.
echo "== fuzz build"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
echo "== fuzz targets"
scripts/fuzz.sh 10

#!/usr/bin/env bash
# The emulator through which ctest runs the Windows unit tests (CMAKE_CROSSCOMPILING_EMULATOR):
# wine in the build tree's own prefix for unit tests, BUILD/wine-unit/prefix, copied once from the
# pristine template, whose drive Z: is BUILD/wine-unit/z, never the host's root.
# Usage: WineRun.sh BUILD PROGRAM [ARGUMENTS...]
set -euo pipefail
tools=$(cd "$(dirname "$0")" && pwd)
build=$1
shift
template=$build/wine-template
unit=$build/wine-unit
export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -e "$unit/ready" ]; then
  bash "$tools/MakeWineTemplate.sh" "$template"
  exec 9>"$unit.lock"
  flock 9
  if [ ! -e "$unit/ready" ]; then
    bash "$tools/CopyWinePrefix.sh" "$template" "$unit"
    touch "$unit/ready"
  fi
  exec 9>&-
fi
export WINEPREFIX=$unit/prefix
exec wine "$@"

#!/usr/bin/env bash
# Times the Windows setup.exe against an NSIS installer of the same files, both under Wine in the
# same run: about 200 MB of mixed files, then 100,000 small files. The Tessaly installer is the
# Windows build's setup.exe with the package made by `tessaly pack` (MSZIP, the data in a .xop
# package beside it); the NSIS one is made by makensis (zlib, not solid). Each installs silently
# ("setup.exe /s", "nsis.exe /S") into a fresh copy of one 32-bit prefix whose Wine server already
# runs. Prints per case, for both, the wall time until the installer ends and its processor time
# (its processes' user and system time and the Wine server's meanwhile, bench/install/wine-timed.py),
# and both ratios: on a loaded machine the wall times grow with the load, the processor times much
# less. Inputs are generated in a temporary folder and removed at the end.
#
# Usage: bench/install/windows-setup-vs-nsis.sh [WINDOWS-BUILD] [LINUX-BUILD] [CASES]
#   WINDOWS-BUILD  the windows preset's build tree (default: build/windows)
#   LINUX-BUILD    an optimised Linux build tree for the pack tool (default: build/release)
#   CASES          "mixed small" (default), or one of them; BENCH_SMALL_FILES sets the small case's
#                  number of files (100,000)
set -euo pipefail
here=$(dirname "$(realpath "$0")")
windows=$(realpath "${1:-$here/../../build/windows}")
linux=$(realpath "${2:-$here/../../build/release}")
cases=${3:-mixed small}
tessaly=$linux/tools/tessaly/tessaly
setup=$windows/tools/setup/setup.exe
for program in "$tessaly" "$setup" "$windows/tools/uninstall/Uninstall.exe"; do
  [ -e "$program" ] || { echo "missing $program: build the release and windows presets first" >&2; exit 2; }
done
for tool in wine makensis; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done
work=$(mktemp -d)
unset WINEPREFIX  # the prefixes are the bench's own; a server of the caller's stays untouched
export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'if [ -n "${WINEPREFIX:-}" ]; then wineserver --kill 2>/dev/null || true; fi; rm -rf "$work"' EXIT
source "$here/../lib.sh"
bash "$here/../../tests/tools/MakeWineTemplate.sh" "$work/template"

# The NSIS script: the same files below the same folder, an uninstaller written as Tessaly's is.
write_nsis() {  # data folder, script
  cat >"$2" <<NSI
Unicode true
SetCompressor zlib
RequestExecutionLevel admin
Name "Bench"
OutFile "$work/dist/nsis.exe"
InstallDir "\$PROGRAMFILES\\Bench"
Section
  SetOutPath "\$INSTDIR"
  File /r "$1/*.*"
  WriteUninstaller "\$INSTDIR\\uninst.exe"
SectionEnd
Section "Uninstall"
  RMDir /r "\$INSTDIR"
SectionEnd
NSI
}

fresh_prefix() {
  if [ -n "${WINEPREFIX:-}" ]; then wineserver --kill 2>/dev/null || true; fi
  rm -rf "$work/prefix-copy"
  bash "$here/../../tests/tools/CopyWinePrefix.sh" "$work/template" "$work/prefix-copy"
  mkdir -p "$work/prefix-copy/z"
  export WINEPREFIX=$work/prefix-copy/prefix
  if [ -z "${DISPLAY:-}" ]; then
    # No X display: Wine's null display driver, which the next server's programs take.
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    wineserver --wait
  fi
  # The server's start is not the installers' time: it runs, and stays until it is stopped.
  wineserver --persistent
  wine cmd /c exit 0 >/dev/null 2>&1
}

# "WALL CPU" of a Windows command in seconds; fails when the command does.
seconds() {
  python3 "$here/wine-timed.py" "$work/command.log" "$@" ||
    { echo "failed: $* ($(tail -n 5 "$work/command.log"))" >&2; return 1; }
}

for kind in $cases; do
  project=$work/$kind
  python3 "$here/../pack/make-inputs.py" "$kind" "$project"
  # The component's files belong to the package Data, the folder that tessaly pack reads for it.
  data=$project/packages/Data/data/c
  mkdir -p "$(dirname "$data")"
  mv "$project/data/c" "$data"
  bench_write_project "$project"
  files=$(find "$data" -type f | wc -l)
  bytes=$(du -sb "$data" | cut -f1)
  rm -rf "$work/dist" && mkdir -p "$work/dist"
  "$tessaly" pack "$project" --output "$work/dist" --stub "$setup" \
    --uninstaller "$windows/tools/uninstall/Uninstall.exe" --resume-program "$windows/tools/resume/Resume.exe" >/dev/null
  write_nsis "$data" "$work/bench.nsi"
  makensis -V1 "$work/bench.nsi" >/dev/null

  tessaly_cpu="" nsis_cpu=""
  fresh_prefix
  # With every volume: 100,000 files take more than one cabinet (Data-2.cab, ...).
  find "$work/dist" -maxdepth 1 -type f ! -name nsis.exe -exec cp {} "$work/prefix-copy/z/" \;
  read -r tessaly_wall tessaly_cpu < <(seconds wine 'Z:\setup.exe' /s) || true
  [ -n "${tessaly_cpu:-}" ] || exit 1
  installed=$(find "$WINEPREFIX/drive_c/Program Files/Bench" -type f | wc -l)
  fresh_prefix
  cp "$work/dist/nsis.exe" "$work/prefix-copy/z/"
  read -r nsis_wall nsis_cpu < <(seconds wine 'Z:\nsis.exe' /S) || true
  [ -n "${nsis_cpu:-}" ] || exit 1
  nsis_installed=$(find "$WINEPREFIX/drive_c/Program Files/Bench" -type f ! -name uninst.exe | wc -l)
  printf '%-6s %7d files %11d bytes | setup.exe /s: wall %8.2f s, CPU %8.2f s (%d files) | NSIS /S: wall %8.2f s, CPU %8.2f s (%d files) | NSIS / Tessaly: wall %.2f, CPU %.2f\n' \
    "$kind" "$files" "$bytes" "$tessaly_wall" "$tessaly_cpu" "$installed" "$nsis_wall" "$nsis_cpu" "$nsis_installed" \
    "$(bench_ratio "$nsis_wall" "$tessaly_wall")" "$(bench_ratio "$nsis_cpu" "$tessaly_cpu")"
  rm -rf "$project" "$work/dist"
done
wineserver --kill 2>/dev/null || true

#!/usr/bin/env bash
# Times the Windows setup.exe against an NSIS installer of the same files, both under Wine in the
# same run: about 200 MB of mixed files, then 100,000 small files. The Tessaly installer is the
# Windows build's setup.exe with the package made by `tessaly pack` (MSZIP, the data in a .xop
# package beside it); the NSIS one is made by makensis (zlib, not solid). Each installs silently
# ("setup.exe /s", "nsis.exe /S") into a fresh copy of one 32-bit prefix. Prints per case both wall
# times and their ratio. Inputs are generated in a temporary folder and removed at the end.
#
# Usage: bench/install/windows-setup-vs-nsis.sh [WINDOWS-BUILD] [LINUX-BUILD] [CASES]
#   WINDOWS-BUILD  the windows preset's build tree (default: build/windows)
#   LINUX-BUILD    an optimised Linux build tree for the pack tool (default: build/release)
#   CASES          "mixed small" (default), or one of them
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
export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'WINEPREFIX=$work/prefix wineserver --kill 2>/dev/null || true; rm -rf "$work"' EXIT
bash "$here/../../tests/tools/MakeWineTemplate.sh" "$work/template"

write_project() {  # project folder
  cat >"$1/main.xml" <<'XML'
<?xml version="1.0"?>
<xo2project>
	<variables>
		<var name="AppID" value="TessalyBench"/>
		<var name="AppName" value="Bench"/>
		<var name="Uninstall" value="1"/>
		<var name="InstallPath" value="%ProgramFiles%\Bench"/>
	</variables>
	<components>
		<component id="c" package="Data">
			<files>
				<file src="*.*" dst="%InstallPath%\*.*"/>
			</files>
		</component>
	</components>
	<features>
		<feature id="All" name="All" required="1">
			<components>
				<component id="c"/>
			</components>
		</feature>
	</features>
	<packages>
		<package filename="setup"/>
		<package filename="Data"/>
	</packages>
</xo2project>
XML
}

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
NSI
}

fresh_prefix() {
  WINEPREFIX=$work/prefix wineserver --kill 2>/dev/null || true
  rm -rf "$work/prefix-copy"
  bash "$here/../../tests/tools/CopyWinePrefix.sh" "$work/template" "$work/prefix-copy"
  mkdir -p "$work/prefix-copy/z"
  export WINEPREFIX=$work/prefix-copy/prefix
  wine cmd /c exit 0 >/dev/null 2>&1  # the server's start is not the installers' time
}

# Wall time of a command in seconds; fails when the command does.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >"$work/command.log" 2>&1 </dev/null || { echo "failed: $* ($(tail -n 5 "$work/command.log"))" >&2; return 1; }
  wineserver --wait
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

for kind in $cases; do
  project=$work/$kind
  python3 "$here/../pack/make-inputs.py" "$kind" "$project"
  mv "$project/data/c" "$project/data/Data"
  write_project "$project"
  files=$(find "$project/data" -type f | wc -l)
  bytes=$(du -sb "$project/data" | cut -f1)
  rm -rf "$work/dist" && mkdir -p "$work/dist"
  "$tessaly" pack "$project" --output "$work/dist" --stub "$setup" \
    --uninstaller "$windows/tools/uninstall/Uninstall.exe" --resume-program "$windows/tools/resume/Resume.exe" >/dev/null
  write_nsis "$project/data/Data" "$work/bench.nsi"
  makensis -V1 "$work/bench.nsi" >/dev/null

  fresh_prefix
  cp "$work/dist/setup.exe" "$work/dist/Data.xop" "$work/prefix-copy/z/"
  tessaly_time=$(seconds wine 'Z:\setup.exe' /s)
  installed=$(find "$WINEPREFIX/drive_c/Program Files/Bench" -type f | wc -l)
  fresh_prefix
  cp "$work/dist/nsis.exe" "$work/prefix-copy/z/"
  nsis_time=$(seconds wine 'Z:\nsis.exe' /S)
  printf '%-6s %7d files %11d bytes | setup.exe /s %8.2f s (%d files) | NSIS /S %8.2f s | NSIS / Tessaly %.2f\n' \
    "$kind" "$files" "$bytes" "$tessaly_time" "$installed" "$nsis_time" "$(echo "$nsis_time / $tessaly_time" | bc -l)"
  rm -rf "$project" "$work/dist"
done

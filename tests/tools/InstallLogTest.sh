#!/usr/bin/env bash
# The fuller sample (examples/demo) packed and installed unattended: NAME=VALUE arguments, an
# answer file and the password reach the run; /log: writes each phase, each item with its
# decision and every error with its reason; unknown switches are reported (a silent run shows no
# box for them); Programs and Features gets its complete entry. A project with a destination typo
# fails with a reason in the log.
# Usage: InstallLogTest.sh TESSALY PACKAGED-ENGINE SAMPLE
tessaly=$1 packaged=$2 sample=$3
source "$(dirname "$0")/CommandTestSupport.sh"

export WINEPREFIX="$work/machine"
export TESSALY_MSGBOX_LOG="$work/boxes.jsonl"
export SOURCE_DATE_EPOCH=1700000000
unset TESSALY_MSGBOX_ANSWERS

# Z: leads to a folder of this test only (see InstallRunTest.sh).
files=$work/files
decoy=$work/decoy-root
mkdir -p "$files"
"$tessaly" machine init >/dev/null || fail "machine init"
point_z_into "$decoy" "$files"

strip -o "$work/stub" "$packaged" || fail "cannot strip the packaged engine"
expect_status 0 "check the demo" "$tessaly" check "$sample" --werror --terminal-ui
expect_status 0 "pack the demo" "$tessaly" pack "$sample" --output "$files/demo" --stub "$work/stub" --terminal-ui

run() {  # expected status, description, program and arguments...
  local expected=$1 description=$2
  shift 2
  : >"$TESSALY_MSGBOX_LOG"
  "$@" </dev/null >"$work/out" 2>"$work/err"
  local status=$?
  [ "$status" -eq "$expected" ] || fail "$description: status $status, expected $expected ($(cat "$TESSALY_MSGBOX_LOG"))"
}
key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\TessalyDemo'
registered() {  # value name: its data under the uninstall key
  "$tessaly" reg query "$key" /v "$1" 2>/dev/null | awk -v name="$1" '$1 == name { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}

# --- Unattended: another folder, the minimal install type, a log, and an unknown switch.
run 0 "install" "$files/demo/setup" /s "/log:$files/demo.log" 'InstallPath=C:\Apps\Demo' InstallType=Minimal /bogus
app="$WINEPREFIX/drive_c/Apps/Demo"
[ -f "$app/demo.txt" ] || fail "install: InstallPath=... did not reach the run ($(ls "$WINEPREFIX/drive_c"))"
[ -f "$app/bin/demo-tool.sh" ] || fail "install: bin/demo-tool.sh missing"
[ -e "$app/docs/guide.txt" ] && fail "install: InstallType=Minimal still installed the documentation"
# A silent run reports the unknown switch without a box, which nobody would be there to close.
grep -qF 'Unknown switch' "$TESSALY_MSGBOX_LOG" && fail "install: /bogus showed a box in a silent run: $(cat "$TESSALY_MSGBOX_LOG")"
grep -qF 'Unknown switch "/bogus"' "$work/err" || fail "install: /bogus not reported on stderr: $(cat "$work/err")"
log=$files/demo.log
[ -s "$log" ] || fail "install: no log"
for text in 'phase: main package' 'phase: installation' 'note: variable InstallPath = "C:\Apps\Demo" (command line)' \
  'item: file "C:\Apps\Demo\demo.txt": installed' 'error: Unknown switch "/bogus"' 'note: the installation completed'; do
  grep -qF "$text" "$log" || fail "install: the log lacks '$text': $(cat "$log")"
done
[ "$(registered DisplayIcon)" = 'C:\Apps\Demo\Uninstall.exe' ] || fail "install: DisplayIcon is '$(registered DisplayIcon)'"
[ "$(registered QuietUninstallString)" = '"C:\Apps\Demo\Uninstall.exe" "C:\Apps\Demo\install.log" /s' ] ||
  fail "install: QuietUninstallString is '$(registered QuietUninstallString)'"
[ -n "$(registered EstimatedSize)" ] || fail "install: no EstimatedSize"
[ -z "$(registered NoRepair)" ] || fail "install: NoRepair without DisableRepair"

# --- The answer file of that run installs the same choice again, elsewhere.
cp "$app/install.sss" "$files/answers.sss" || fail "no .sss to answer from"
sed -i 's#C:\\Apps\\Demo#C:\\Again#' "$files/answers.sss"
run 0 "install from answers" "$files/demo/setup" /s "/settings:$files/answers.sss"
[ -f "$WINEPREFIX/drive_c/Again/demo.txt" ] || fail "answers: the folder of the settings was not taken"
[ -e "$WINEPREFIX/drive_c/Again/docs/guide.txt" ] && fail "answers: the install type of the settings was not taken"

# --- A destination typo and an unset variable: the run fails, and the log says which item and why.
for mistake in 'dts=' '%ProgramFile%'; do
  cp -r "$sample" "$work/broken"
  case $mistake in
    dts=) sed -i 's#<file src="demo.txt" dst=#<file src="demo.txt" dts=#' "$work/broken/main.xml" ;;
    *) sed -i 's#value="%ProgramFiles%\\Demo"#value="%ProgramFile%\\Demo"#' "$work/broken/main.xml" ;;
  esac
  rm -rf "$files/broken"
  expect_status 0 "pack ($mistake)" "$tessaly" pack "$work/broken" --output "$files/broken" --stub "$work/stub"
  grep -q "warning" "$work/err" || fail "pack ($mistake): no warning: $(cat "$work/err")"
  run 255 "install ($mistake)" "$files/broken/setup" /s "/log:$files/broken.log"
  case $mistake in
    dts=) item='data\Core\demo.txt' ;;
    *) item='data\Core\' ;;  # the first file the run meets
  esac
  grep -F 'error: Cannot install' "$files/broken.log" | grep -qF "$item" ||
    fail "$mistake: the log does not name the item: $(cat "$files/broken.log")"
  case $mistake in
    dts=) reason='has no destination (dst)' ;;
    *) reason='%ProgramFile% names no variable' ;;
  esac
  grep -qF "$reason" "$files/broken.log" || fail "$mistake: the log gives no reason: $(cat "$files/broken.log")"
  grep -qF 'the installation failed' "$files/broken.log" || fail "$mistake: the log does not end with the failure"
  rm -rf "$work/broken"
done

# --- A file the run cannot write: the box says what the user may know, the log adds the system's
# reason. A file stands where a folder of the path should be; a folder stands where the file goes
# (the unpacker finds out, and the box comes from the extraction's worker while the terminal
# plug-in is loaded: the run must not hang); a read-only folder refuses too, except to root, whom
# no permission stops. A run that hangs is killed: no clean-up can keep it from failing the test.
cases=("Blocked|file|cannot be created: Not a directory" "InTheWay|folder|demo.txt\": Is a directory")
[ "$(id -u)" -ne 0 ] && cases+=("ReadOnly|read-only|cannot be created: Permission denied")
for entry in "${cases[@]}"; do
  IFS='|' read -r folder obstacle reason <<<"$entry"
  case $obstacle in
    file) echo in-the-way >"$WINEPREFIX/drive_c/$folder" ;;
    folder) mkdir -p "$WINEPREFIX/drive_c/$folder/Demo/demo.txt/inside" ;;
    read-only) mkdir -p "$WINEPREFIX/drive_c/$folder" && chmod a-w "$WINEPREFIX/drive_c/$folder" ;;
  esac
  run 255 "install into $folder" timeout -s KILL 120 "$files/demo/setup" /s "/log:$files/$folder.log" \
    "InstallPath=C:\\$folder\\Demo"
  grep -F 'error: Cannot install' "$files/$folder.log" | grep -qF "$reason" ||
    fail "$folder: the log gives no reason: $(cat "$files/$folder.log")"
  grep -qF 'Cannot install' "$TESSALY_MSGBOX_LOG" || fail "$folder: no box: $(cat "$TESSALY_MSGBOX_LOG")"
  grep -qF "${reason##*: }" "$TESSALY_MSGBOX_LOG" &&
    fail "$folder: the box shows the system's reason: $(cat "$TESSALY_MSGBOX_LOG")"
  chmod -R u+w "$WINEPREFIX/drive_c/$folder"
done

[ -e "$decoy/$(basename "$work")" ] && fail "the run wrote through the Z: drive"
finish "installation log and unattended installs"

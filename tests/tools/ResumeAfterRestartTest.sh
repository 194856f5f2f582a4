#!/usr/bin/env bash
# An installation suspended for a restart and continued after it, as a user meets it: a setup
# program made by tessaly pack runs silently; a program of the installation shuts the machine down
# (SIGTERM to the engine, as the host delivers a shut-down), so the engine saves its state, keeps its
# folder and registers Resume.exe under RunOnce. `tessaly machine restart` then runs Resume.exe,
# which starts the engine again, and the resumed run completes: files and registry of the first
# half and the uninstall registration of the second half end in one uninstall log.
# Usage: ResumeAfterRestartTest.sh TESSALY PACKAGED-ENGINE TESSALY-RESUME
tessaly=$(realpath "$1") packaged=$(realpath "$2") resume=$(realpath "$3")
source "$(dirname "$0")/CommandTestSupport.sh"

export WINEPREFIX="$work/machine"
export SOURCE_DATE_EPOCH=1700000000
unset TESSALY_MSGBOX_ANSWERS TESSALY_MSGBOX_LOG
runonce='HKCU\Software\Microsoft\Windows\CurrentVersion\RunOnce'
uninstall='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\ResumeDemo'

# Z: leads to a decoy root that holds only the folder of the setup program (at its host path), so
# that nothing the engine does through Z: reaches the rest of the host.
files=$work/files
decoy=$work/decoy-root
mkdir -p "$files" "$decoy$(dirname "$files")"
ln -s "$files" "$decoy$files"
"$tessaly" machine init >/dev/null || fail "machine init"
ln -sfn "$decoy" "$WINEPREFIX/dosdevices/z:"
temp=$(find "$WINEPREFIX/drive_c/users" -maxdepth 2 -iname temp -type d | head -n 1)
[ -n "$temp" ] || fail "the machine has no temporary folder"

# The program the installation runs after its files: the first time it shuts the machine down
# (its parent is the engine), after the restart it completes.
mkdir -p "$WINEPREFIX/drive_c/tools"
cat >"$WINEPREFIX/drive_c/tools/prereq" <<SCRIPT
#!/bin/sh
echo "run \$*" >>"$work/prereq.log"
[ -e "$work/restarted" ] && exit 0
kill -TERM \$PPID
sleep 1
SCRIPT
chmod +x "$WINEPREFIX/drive_c/tools/prereq"

project=$work/project
mkdir -p "$project/presetup" "$project/data/Program"
cp "$resume" "$project/presetup/Resume.exe"
echo "the application" >"$project/data/Program/app.txt"
cat >"$project/main.xml" <<'XML'
<?xml version="1.0"?>
<xo2project version="1.0">
	<variables>
		<var name="AppName" value="Resumable"/>
		<var name="AppID" value="ResumeDemo"/>
		<var name="InstallPath" value="C:\Resumable"/>
		<var name="Uninstall" value="1"/>
	</variables>
	<components>
		<component id="Program" package="setup">
			<files>
				<file src="app.txt" dst="%InstallPath%\app.txt"/>
			</files>
			<registry>
				<reg key="HKLM\SOFTWARE\ResumeDemo" param="Path" value="%InstallPath%"/>
			</registry>
			<runapps>
				<runapp cmdline="C:\tools\prereq" arg="after" whenstart="after_install"/>
			</runapps>
		</component>
	</components>
	<features>
		<feature id="Main" name="Resumable" required="1">
			<components>
				<component id="Program"/>
			</components>
		</feature>
	</features>
	<packages>
		<package filename="setup"/>
	</packages>
</xo2project>
XML
strip -o "$work/stub" "$packaged" || fail "cannot strip the packaged engine"
expect_status 0 "pack" "$tessaly" pack "$project" --output "$files" --stub "$work/stub"

# The first half: the engine ends by the shut-down, with its state saved and the command written.
"$files/setup" /s </dev/null >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 143 ] || fail "the suspended run: status $status, expected 143 (SIGTERM) ($(cat "$work/err"))"
[ -f "$WINEPREFIX/drive_c/Resumable/app.txt" ] || fail "the first half installed no file"
state=$(find "$temp" -mindepth 2 -maxdepth 2 -name MainDB | head -n 1)
[ -n "$state" ] || fail "no saved state in the temporary folder: $(ls -R "$temp")"
folder=$(dirname "$state")
[ -f "$folder/InstallActions" ] || fail "the action log was not saved"
grep -qi 'InstallState="isRunAppAfterInstall"' "$state" ||
  fail "the saved state is not at the programs after installation: $(grep -i installstate "$state")"
"$tessaly" reg query "$runonce" >"$work/out" 2>&1 || fail "no RunOnce key"
grep -qF "\\setup\\Resume.exe\" \"Z:${files//\//\\}\\setup\" /resume:\"C:\\users\\" "$work/out" ||
  fail "the RunOnce value is not the resume command: $(cat "$work/out")"
grep -qE '/resume:"C:[^"]*[^\\"]" "' "$work/out" || fail "the folder keeps its trailing backslash: $(cat "$work/out")"
"$tessaly" reg query "$uninstall" >/dev/null 2>&1 && fail "registered before the run completed"

# The restart: Resume.exe starts the engine on the saved folder, which completes the run.
touch "$work/restarted"
expect_status 0 "machine restart" "$tessaly" machine restart
grep -q 'ended with exit code 0' "$work/out" || fail "the resumed engine failed: $(cat "$work/out" "$work/err")"
# The program that asked for the restart has done its work: the resumed run goes on after it.
[ "$(cat "$work/prereq.log")" = "run after" ] ||
  fail "programs run: $(cat "$work/prereq.log")"
"$tessaly" reg query "$runonce" >"$work/out" 2>&1
grep -q 'Resume.exe' "$work/out" && fail "the resume command is still registered"
[ -e "$folder" ] && fail "the resumed run left its temporary folder"
"$tessaly" reg query "$uninstall" /v UninstallString >"$work/out" 2>&1 || fail "not registered"
log="$WINEPREFIX/drive_c/Resumable/install.log"
[ -f "$log" ] || fail "no uninstall log"
grep -qi 'app.txt' "$log" || fail "the uninstall log lacks the first half's file: $(cat "$log")"
grep -qi 'SOFTWARE\\ResumeDemo' "$log" || fail "the uninstall log lacks the first half's key: $(cat "$log")"
grep -qi 'Uninstall\\ResumeDemo' "$log" || fail "the uninstall log lacks the registration: $(cat "$log")"

finish "ResumeAfterRestartTest"

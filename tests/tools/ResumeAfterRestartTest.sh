#!/usr/bin/env bash
# An installation suspended for a restart and continued after it, as a user meets it: a setup
# program made by tessaly pack runs silently; a program of the installation shuts the machine down
# (SIGTERM to the engine, as the host delivers a shut-down), so the engine saves its state, keeps its
# folder and registers Resume.exe under RunOnce. `tessaly machine restart` then runs Resume.exe,
# which starts the engine again, and the resumed run completes: files and registry of the first
# half and the uninstall registration of the second half end in one uninstall log. A shut-down
# while the engine stands at no point it could resume from is refused, and the run goes on.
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
mkdir -p "$files"
"$tessaly" machine init >/dev/null || fail "machine init"
point_z_into "$decoy" "$files"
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

# A shut-down while the files are extracted: nothing there can be resumed, so the engine keeps
# the machine from going down and completes the run. The program that shuts down runs without being
# waited for, before a file large enough to keep the extraction busy.
cat >"$WINEPREFIX/drive_c/tools/shutdown" <<SCRIPT
#!/bin/sh
kill -TERM \$PPID && echo sent >"$work/shutdown.log"
SCRIPT
chmod +x "$WINEPREFIX/drive_c/tools/shutdown"
refused=$work/refused
mkdir -p "$refused/presetup" "$refused/data/Program"
cp "$resume" "$refused/presetup/Resume.exe"
head -c 30000000 /dev/urandom >"$refused/data/Program/big.dat"
sed -e 's/ResumeDemo/RefuseDemo/; s/C:\\Resumable/C:\\Refused/' \
    -e 's|<file src="app.txt" dst="%InstallPath%\\app.txt"/>|<file src="big.dat" dst="%InstallPath%\\big.dat"/>|' \
    -e 's|cmdline="C:\\tools\\prereq" arg="after" whenstart="after_install"|cmdline="C:\\tools\\shutdown" whenstart="before_install" flags="dont_wait"|' \
    "$project/main.xml" >"$refused/main.xml"
grep -q 'tools\\shutdown' "$refused/main.xml" || fail "the second project has no shut-down program"
mkdir -p "$files/refused"
expect_status 0 "pack the second project" "$tessaly" pack "$refused" --output "$files/refused" --stub "$work/stub"
"$files/refused/setup" /s </dev/null >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 0 ] || fail "the refused shut-down: status $status, expected 0 ($(cat "$work/err"))"
[ -f "$work/shutdown.log" ] || fail "the shut-down was not sent"
cmp -s "$WINEPREFIX/drive_c/Refused/big.dat" "$refused/data/Program/big.dat" || fail "the run did not complete"
"$tessaly" reg query "$runonce" >"$work/out" 2>&1
grep -q 'Resume.exe' "$work/out" && fail "a refused shut-down registered a resume command"
[ -z "$(find "$temp" -name MainDB)" ] || fail "a refused shut-down saved a state"
[ -z "$(ls -A "$temp")" ] || fail "the temporary folder was left: $(ls -A "$temp")"

# A file in use: the engine can only have it replaced at the restart, so the run suspends after the
# files and the resumed run goes on with the servers, the registry and the registration. A file
# that cannot be deleted stands for it, where the host lets the test make one (chattr +i).
inuse=$work/inuse
mkdir -p "$inuse/presetup" "$inuse/data/Program" "$WINEPREFIX/drive_c/InUse"
cp "$resume" "$inuse/presetup/Resume.exe"
echo "new library" >"$inuse/data/Program/lib.dat"
held="$WINEPREFIX/drive_c/InUse/lib.dat"
echo "old library" >"$held"
touch -d '2001-01-01' "$held"
if chattr +i "$held" 2>/dev/null; then
  trap 'chattr -i "$held" 2>/dev/null; rm -rf "$work"' EXIT
  sed -e 's/ResumeDemo/InUseDemo/; s/C:\\Resumable/C:\\InUse/' \
      -e 's|<file src="app.txt" dst="%InstallPath%\\app.txt"/>|<file src="lib.dat" dst="%InstallPath%\\lib.dat"/>|' \
      -e '/<runapps>/,/<\/runapps>/d' "$project/main.xml" >"$inuse/main.xml"
  mkdir -p "$files/inuse"
  expect_status 0 "pack the in-use project" "$tessaly" pack "$inuse" --output "$files/inuse" --stub "$work/stub"
  expect_status 0 "the run with a file in use" "$files/inuse/setup" /s
  state=$(find "$temp" -mindepth 2 -maxdepth 2 -name MainDB | head -n 1)
  grep -qi 'installstate="isRegServers"' "$state" ||
    fail "the run with a file in use did not suspend before the servers: $(head -c 600 "$state")"
  "$tessaly" reg query 'HKLM\SOFTWARE\InUseDemo' >/dev/null 2>&1 && fail "the registry step ran before the restart"
  [ "$(cat "$held")" = "old library" ] || fail "the file in use was changed"
  chattr -i "$held"  # the program that held it is gone after the restart
  expect_status 0 "machine restart after the file in use" "$tessaly" machine restart
  [ "$(cat "$held")" = "new library" ] || fail "the file in use was not replaced at the restart"
  "$tessaly" reg query 'HKLM\SOFTWARE\InUseDemo' /v Path >/dev/null 2>&1 || fail "the resumed run wrote no registry"
  "$tessaly" reg query 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\InUseDemo' \
    /v UninstallString >/dev/null 2>&1 || fail "the resumed run did not register"
  [ -z "$(ls -A "$temp")" ] || fail "the resumed run left its temporary folder: $(ls -A "$temp")"
else
  echo "ResumeAfterRestartTest: no file can be made undeletable here (chattr +i); the file-in-use case is left out"
fi

# A second application, suspended like the first one, with a program after the one that asks for
# the restart: the resumed run starts it, and once it kills the engine.
cat >"$WINEPREFIX/drive_c/tools/killer" <<SCRIPT
#!/bin/sh
[ -e "$work/kill-resumed" ] && rm -f "$work/kill-resumed" && kill -KILL \$PPID && sleep 1
exit 0
SCRIPT
chmod +x "$WINEPREFIX/drive_c/tools/killer"
second=$work/second
cp -r "$project" "$second"
sed -i -e 's/ResumeDemo/SecondDemo/; s/C:\\Resumable/C:\\Second/' \
  -e 's|\(<runapp cmdline="C:\\tools\\prereq"[^>]*>\)|\1<runapp cmdline="C:\\tools\\killer" whenstart="after_install"/>|' \
  "$second/main.xml"
grep -q 'tools\\killer' "$second/main.xml" || fail "the second project has no second program"
mkdir -p "$files/second"
expect_status 0 "pack the second project" "$tessaly" pack "$second" --output "$files/second" --stub "$work/stub"
suspend_second() {  # description: the first half; its folder in $folder, its state in $state
  rm -f "$work/restarted"
  local before
  before=$(find "$temp" -mindepth 2 -maxdepth 2 -name MainDB | sort)
  "$files/second/setup" /s </dev/null >"$work/out" 2>"$work/err"
  local status=$?
  [ "$status" -eq 143 ] || fail "$1: the suspended run: status $status, expected 143 ($(cat "$work/err"))"
  state=$(find "$temp" -mindepth 2 -maxdepth 2 -name MainDB | sort | comm -13 <(echo "$before") - | head -n 1)
  folder=$(dirname "$state")
  [ -f "$folder/InstallActions" ] || fail "$1: no saved state: $(ls -R "$temp")"
  touch "$work/restarted"
}

# A resumed run that is killed: its RunOnce entry is spent, so nothing would resume it again. It
# goes on in its journal, which holds both halves; the next run of any setup puts the machine back
# from it, and the application then installs as new (its file is entered in the uninstall log).
suspend_second "killed resumed run"
touch "$work/kill-resumed"
expect_status 0 "machine restart into a resumed run that is killed" "$tessaly" machine restart
grep -q 'ended with exit code 0' "$work/out" && fail "the resumed run was not killed: $(cat "$work/out")"
[ -e "$work/kill-resumed" ] && fail "the resumed run never got to its program"
[ -f "$folder/MainDB" ] && fail "the killed resumed run left a saved state nobody resumes"
expect_status 0 "the run after the killed resumed run" "$files/second/setup" /s
[ -e "$folder" ] && fail "the next run did not put back the killed resumed run: $(ls -A "$folder")"
grep -qi '^C:\\Second\\app.txt=' "$WINEPREFIX/drive_c/Second/install.log" ||
  fail "the killed run's file was not taken back: $(cat "$WINEPREFIX/drive_c/Second/install.log")"

# A saved state that somebody changed after the suspension, to name a file of the host and to fail
# its password check, so that the resumed run would roll back onto it. The resume command carries
# the digest of the state the engine saved: the resumed engine refuses the changed one, and nothing
# is rolled back or removed, its folder included.
suspend_second "forged state"
mkdir -p "$decoy/home/user" && echo keep >"$decoy/home/user/important.txt"
perl -0pi -e 's|</installactions>|<file filename="Z:\\home\\user\\important.txt" log="1"/></installactions>|i' \
  "$folder/InstallActions"
perl -0pi -e 's|<variables>|<variables><var name="PswCheckHash" value="0123456789ABCDEF0123456789ABCDEF"/>|i' "$state"
grep -q 'important.txt' "$folder/InstallActions" && grep -q 'PswCheckHash' "$state" ||
  fail "the saved state was not forged: $(cat "$folder/InstallActions")"
TESSALY_MSGBOX_LOG=$work/boxes.jsonl expect_status 0 "machine restart with a forged state" "$tessaly" machine restart
grep -q 'ended with exit code 0' "$work/out" && fail "the forged state was resumed: $(cat "$work/out")"
[ -f "$decoy/home/user/important.txt" ] || fail "the resumed run deleted a file of the host"
grep -qF 'is not the one the interrupted installation left' "$work/boxes.jsonl" ||
  fail "the refusal says nothing: $(cat "$work/boxes.jsonl" "$work/out" "$work/err")"
[ -f "$state" ] && [ -f "$WINEPREFIX/drive_c/Second/app.txt" ] || fail "the refused resume removed something"

finish "ResumeAfterRestartTest"

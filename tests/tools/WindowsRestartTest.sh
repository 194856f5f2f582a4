#!/usr/bin/env bash
# An installation suspended for a restart and resumed after it, under Wine. A program that the
# installation runs after its files (TESSALY_RESTART_PROBE) asks Windows for a restart with
# ExitWindowsEx, which Wine carries out as "wineboot --end-session": asked whether the session may
# end, the engine saves its state, keeps its folder, registers Resume.exe under the user's RunOnce
# key and lets it end. The machine is switched off (wineserver --kill) and started again
# ("wineboot -r"); the restart runs Resume.exe, which starts setup.exe on the saved folder, and the
# resumed run goes on with the next program, the registration and one uninstall log of both halves,
# through which the registered UninstallString removes everything.
source "$(dirname "$0")/CommandTestSupport.sh"
source "$(dirname "$0")/WineSupport.sh"
export SOURCE_DATE_EPOCH=1700000000
[ -x "$TESSALY_PACK_TOOL" ] ||
  fail "the pack tool $TESSALY_PACK_TOOL is missing: build the release preset first (scripts/test.sh does)"

wine_prefix "$work/machine"
wine_without_display
z=$work/machine/z
tools=$WINEPREFIX/drive_c/tools
mkdir -p "$z/dist" "$tools"
cp "$TESSALY_RESTART_PROBE" "$tools/restart.exe"
printf 'echo resumed>Z:\\after.txt\r\n' >"$tools/after.bat"

project=$work/project
mkdir -p "$project/data/Program"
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
				<runapp cmdline="C:\tools\restart.exe" arg="Z:\asked.log" whenstart="after_install"/>
				<runapp cmdline="C:\tools\after.bat" whenstart="after_install"/>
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
"$TESSALY_PACK_TOOL" pack "$project" --output "$z/dist" --stub "$TESSALY_WINDOWS_SETUP" \
  --uninstaller "$TESSALY_WINDOWS_UNINSTALL" --resume-program "$TESSALY_WINDOWS_RESUME" >"$work/pack.log" 2>&1 ||
  fail "pack: $(cat "$work/pack.log")"

user_runonce='HKCU\Software\Microsoft\Windows\CurrentVersion\RunOnce'
machine_runonce='HKLM\Software\Microsoft\Windows\CurrentVersion\RunOnce'
app_key='HKLM\SOFTWARE\ResumeDemo'
uninstall_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\ResumeDemo'
app=$WINEPREFIX/drive_c/Resumable
temp=$(find "$WINEPREFIX/drive_c/users" -maxdepth 2 -name Temp -type d | head -n 1)
[ -n "$temp" ] || fail "the prefix has no temporary folder"
export TESSALY_MSGBOX_ANSWERS=ok TESSALY_MSGBOX_LOG
TESSALY_MSGBOX_LOG=$(windows_path "$z/boxes.log")

# The first half: the program asks for the restart while the engine waits for it.
wine "$(windows_path "$z/dist/setup.exe")" /s >"$work/out" 2>&1 </dev/null
status=$?
[ "$status" -eq 0 ] || fail "the run that lets the session end: exit $status: $(cat "$work/out" "$z/boxes.log" 2>/dev/null)"
[ -f "$app/app.txt" ] || fail "the first half installs the file"
[ "$(tr -d '\r' <"$z/asked.log" 2>/dev/null)" = "asked" ] || fail "the program asked for the restart once"
[ -e "$z/after.txt" ] && fail "the next program ran before the restart"
state=$(find "$temp" -mindepth 2 -maxdepth 2 -name MainDB | head -n 1)
[ -n "$state" ] || fail "no saved state in the temporary folder: $(ls -R "$temp")"
folder=$(dirname "$state")
[ -f "$folder/InstallActions" ] || fail "the action log is saved"
grep -qi 'installstate="isrunappafterinstall"' "$state" ||
  fail "the state is saved at the programs after the installation: $(grep -io 'installstate[a-z]*="[^"]*"' "$state")"
wine reg query "$user_runonce" 2>/dev/null | tr -d '\r' >"$work/runonce"
grep -qF "\\setup\\Resume.exe\" \"Z:\\dist\\setup.exe\" /resume:\"C:\\users\\" "$work/runonce" ||
  fail "the user's RunOnce key holds the resume command: $(cat "$work/runonce")"
grep -qF "\\$(basename "$folder")\" \"" "$work/runonce" || fail "the command names the saved folder without a backslash: $(cat "$work/runonce")"
wine reg query "$uninstall_key" >/dev/null 2>&1 && fail "registered for uninstall before the run completed"

# The restart. Wine runs the machine's RunOnce commands at a restart but not the user's, which the
# Windows shell runs at the log-on that follows: the test hands the user's commands to the
# machine's list, where the restart runs them as the log-on would (each once, removed first).
wineserver --kill
wineserver --wait
wine reg export "$user_runonce" "$(windows_path "$z/runonce.reg")" /y >/dev/null 2>&1 || fail "export the user's RunOnce key"
iconv -f UTF-16 -t UTF-8 "$z/runonce.reg" | tr -d '\r' |
  sed -e '1s/.*/REGEDIT4/' -e 's/^\[HKEY_CURRENT_USER\\/[HKEY_LOCAL_MACHINE\\/' >"$z/machine.reg"
wine reg import "$(windows_path "$z/machine.reg")" >/dev/null 2>&1 || fail "import the commands: $(cat "$z/machine.reg")"
wine reg delete "$user_runonce" /f >/dev/null 2>&1
wineboot -r >"$work/out" 2>&1 </dev/null || fail "wineboot -r: $(cat "$work/out")"
wineserver --wait

[ "$(tr -d '\r' <"$z/after.txt" 2>/dev/null)" = "resumed" ] || fail "the resumed run goes on with the next program"
[ "$(tr -d '\r' <"$z/asked.log" 2>/dev/null)" = "asked" ] || fail "the program that asked for the restart does not run again"
for key in "$user_runonce" "$machine_runonce"; do
  wine reg query "$key" 2>/dev/null | grep -q 'Resume.exe' && fail "the resume command is still registered under $key"
done
# Resume.exe, which lay in that folder, worked from a copy of itself outside it, which goes at the
# next restart (for Wine, the next start of its server).
[ -e "$folder" ] && fail "the resumed run leaves its folder: $(ls -A "$folder")"
wineboot -r >/dev/null 2>&1 </dev/null
wineserver --wait
[ -z "$(ls -A "$temp")" ] || fail "the restart after the resumed run leaves the temporary folder empty: $(ls -R "$temp")"
[ -s "$z/boxes.log" ] && fail "the unattended runs show no box: $(cat "$z/boxes.log")"
uninstall_string=$(wine reg query "$uninstall_key" /v UninstallString 2>/dev/null | tr -d '\r' |
  awk '$1 == "UninstallString" { $1 = ""; $2 = ""; sub(/^  */, ""); print }')
[ -n "$uninstall_string" ] || fail "the resumed run registers for uninstall"
log=$app/install.log
for entry in 'app.txt' 'SOFTWARE\ResumeDemo' 'Uninstall\ResumeDemo'; do
  grep -qiF "$entry" "$log" 2>/dev/null || fail "the uninstall log holds $entry: $(cat "$log" 2>/dev/null)"
done

# Both halves are undone by the one uninstall log.
eval "uninstall=($uninstall_string)"
wine "${uninstall[@]}" /s >"$work/out" 2>&1 </dev/null
status=$?
[ "$status" -eq 0 ] || fail "the UninstallString removes the application (exit $status): $(cat "$work/out")"
wineserver --wait
[ -e "$app" ] && fail "the application's folder is removed: $(ls -A "$app")"
for key in "$app_key" "$uninstall_key"; do
  wine reg query "$key" >/dev/null 2>&1 && fail "$key is removed"
done

# A run whose machine is switched off while it runs a program after its files: it can neither undo
# its changes nor remove its folder. The next run takes the folder over from the run that ended and
# puts the machine back from the folder's journal first; it then installs as new, and its uninstall
# log, which holds the file, gives back the prefix of before.
cp "$TESSALY_HOLD_PROBE" "$tools/hold.exe"
held=$work/held
mkdir -p "$held/data/Program" "$z/held"
cp "$project/data/Program/app.txt" "$held/data/Program/"
sed -e 's/ResumeDemo/HeldDemo/; s/C:\\Resumable/C:\\Held/' -e '/<runapp cmdline="C:\\tools\\after.bat"/d' \
  -e 's|<runapp cmdline="C:\\tools\\restart.exe" arg="Z:\\asked.log"|<runapp cmdline="C:\\tools\\hold.exe" arg="Z:\\held.txt Z:\\release.txt"|' \
  "$project/main.xml" >"$held/main.xml"
grep -q 'hold.exe' "$held/main.xml" || fail "the held project runs no holding program"
"$TESSALY_PACK_TOOL" pack "$held" --output "$z/held" --stub "$TESSALY_WINDOWS_SETUP" \
  --uninstaller "$TESSALY_WINDOWS_UNINSTALL" --resume-program "$TESSALY_WINDOWS_RESUME" >"$work/pack.log" 2>&1 ||
  fail "pack the held project: $(cat "$work/pack.log")"
held_state() {
  find "$WINEPREFIX/drive_c/Held" 2>/dev/null | LC_ALL=C sort
  for key in 'HKLM\SOFTWARE\HeldDemo' 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\HeldDemo'; do
    echo "== $key"
    wine reg query "$key" 2>/dev/null | tr -d '\r'
  done
}
before=$(held_state)
wine "$(windows_path "$z/held/setup.exe")" /s >"$work/out" 2>&1 </dev/null &
run=$!
for _ in $(seq 600); do [ -f "$z/held.txt" ] && break; sleep 0.1; done
[ -f "$z/held.txt" ] || fail "the held run never got to its program: $(cat "$work/out")"
wineserver --kill
wait "$run"
wineserver --wait
[ -f "$WINEPREFIX/drive_c/Held/app.txt" ] || fail "the run switched off had installed nothing"
abandoned=$(find "$temp" -mindepth 2 -maxdepth 2 -name Journal | head -n 1)
[ -n "$abandoned" ] || fail "the run switched off left no journal: $(ls -R "$temp")"
touch "$z/release.txt"
wine "$(windows_path "$z/held/setup.exe")" /s >"$work/out" 2>&1 </dev/null
status=$?
[ "$status" -eq 0 ] || fail "the run after the one switched off: exit $status: $(cat "$work/out" "$z/boxes.log" 2>/dev/null)"
[ -e "$(dirname "$abandoned")" ] && fail "the next run left the folder of the run switched off: $(ls -A "$(dirname "$abandoned")")"
grep -qi 'Held\\app.txt' "$WINEPREFIX/drive_c/Held/install.log" ||
  fail "the run switched off was not put back first: $(cat "$WINEPREFIX/drive_c/Held/install.log")"
uninstall_string=$(wine reg query 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\HeldDemo' /v UninstallString 2>/dev/null |
  tr -d '\r' | awk '$1 == "UninstallString" { $1 = ""; $2 = ""; sub(/^  */, ""); print }')
eval "uninstall=($uninstall_string)"
wine "${uninstall[@]}" /s >"$work/out" 2>&1 </dev/null || fail "the held application does not uninstall: $(cat "$work/out")"
wineserver --wait
[ "$(held_state)" = "$before" ] || fail "the prefix is not as before: $(diff <(echo "$before") <(held_state))"

finish windows_resume_after_restart

#!/usr/bin/env bash
# A setup program made by tessaly pack installs its application silently into a fresh machine:
# files, registry, INI entry, the uninstall key and the install log; a repair with the stored
# settings puts back a file the user deleted; a setup program locked by a password, which nobody
# gave, changes nothing.
# Usage: InstallRunTest.sh TESSALY PACKAGED-ENGINE
#   PACKAGED-ENGINE  the size-optimised engine that packages are appended to
tessaly=$1 packaged=$2
source "$(dirname "$0")/CommandTestSupport.sh"

export WINEPREFIX="$work/machine"
export TESSALY_MSGBOX_LOG="$work/boxes.jsonl"
export SOURCE_DATE_EPOCH=1700000000
unset TESSALY_MSGBOX_ANSWERS

# Z: leads to a folder of this test that holds only the setup programs (through a link, at the path
# they have on the host), so that nothing the engine does through Z: reaches the rest of the host.
files=$work/files
decoy=$work/decoy-root
mkdir -p "$files"
"$tessaly" machine init >/dev/null || fail "machine init"
point_z_into "$decoy" "$files"

strip -o "$work/stub" "$packaged" || fail "cannot strip the packaged engine"
project=$work/project
mkdir -p "$project/data/Main/docs" "$project/presetup/lng"
printf 'hello\r\n' >"$project/data/Main/app.txt"
printf 'read me\r\n' >"$project/data/Main/docs/readme.txt"
printf '[Strings]\r\n16=Removing old references\r\n[Uninstall.Texts]\r\nTitle=Remove %%AppName%%\r\n' \
  >"$project/presetup/lng/ENU.lng"
cat >"$project/main.xml" <<'EOF'
<?xml version="1.0"?>
<xo2project version="1.0">
  <variables>
    <var name="AppName" value="Run Demo"/>
    <var name="AppID" value="RunDemo"/>
    <var name="AppVersion" value="2.5"/>
    <var name="CompanyName" value="Tessaly Tests"/>
    <var name="InstallPath" value="%ProgramFiles%\Run Demo"/>
    <var name="Uninstall" value="1"/>
  </variables>
  <components>
    <component id="Main" package="setup">
      <files>
        <file src="app.txt" dst="%InstallPath%\app.txt"/>
        <file src="docs\*.*" dst="%InstallPath%\docs\*.*"/>
      </files>
      <registry>
        <reg key="HKLM\SOFTWARE\Tessaly Tests\Run Demo" param="Path" value="%InstallPath%"/>
      </registry>
      <inifiles>
        <ini file="%InstallPath%\demo.ini" section="Main" param="Version" value="%AppVersion%"/>
      </inifiles>
    </component>
  </components>
  <packages><package filename="setup"/></packages>
</xo2project>
EOF
expect_status 0 "pack" "$tessaly" pack "$project" --output "$files/plain" --stub "$work/stub"
expect_status 0 "pack with a password" "$tessaly" pack "$project" --output "$files/locked" \
  --stub "$work/stub" --password secret

app="$WINEPREFIX/drive_c/Program Files/Run Demo"
uninstall_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\RunDemo'
run() {  # expected status, description, program and arguments...
  local expected=$1 description=$2
  shift 2
  : >"$TESSALY_MSGBOX_LOG"
  "$@" </dev/null >"$work/out" 2>"$work/err"
  local status=$?
  [ "$status" -eq "$expected" ] || fail "$description: status $status, expected $expected ($(cat "$TESSALY_MSGBOX_LOG"))"
}
registered() {  # value name: its data under the uninstall key
  "$tessaly" reg query "$uninstall_key" /v "$1" 2>/dev/null | awk -v name="$1" '$1 == name { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}
snapshot() { (cd "$WINEPREFIX" && find drive_c -path 'drive_c/users' -prune -o -print | sort; cat system.reg user.reg | grep -v '^#time=' | sed 's/\] [0-9]*$/]/'); }

# --- A locked setup program without its password: a message, and the machine as it was.
before=$(snapshot)
run 255 "locked" "$files/locked/setup" /s
grep -qF 'Incorrect password has been specified!' "$TESSALY_MSGBOX_LOG" || fail "locked: no password message: $(cat "$TESSALY_MSGBOX_LOG")"
[ "$before" = "$(snapshot)" ] || fail "locked: the machine changed: $(diff <(echo "$before") <(snapshot) | head -20)"

# --- The silent installation.
run 0 "install" "$files/plain/setup" /s
[ -s "$TESSALY_MSGBOX_LOG" ] && fail "install: message boxes: $(cat "$TESSALY_MSGBOX_LOG")"
[ "$(cat "$app/app.txt" 2>/dev/null)" = $'hello\r' ] || fail "install: app.txt missing"
[ -f "$app/docs/readme.txt" ] || fail "install: docs/readme.txt missing"
"$tessaly" reg query 'HKLM\SOFTWARE\Tessaly Tests\Run Demo' /v Path 2>/dev/null | grep -qF 'C:\Program Files\Run Demo' ||
  fail "install: registry value missing"
grep -q '^Version=2.5' "$app/demo.ini" 2>/dev/null || fail "install: INI entry missing"
[ "$(registered DisplayName)" = "Run Demo" ] || fail "install: DisplayName is '$(registered DisplayName)'"
[ "$(registered Publisher)" = "Tessaly Tests" ] || fail "install: Publisher is '$(registered Publisher)'"
[ "$(registered UninstallString)" = '"C:\Program Files\Run Demo\Uninstall.exe" "C:\Program Files\Run Demo\install.log"' ] ||
  fail "install: UninstallString is '$(registered UninstallString)'"
[ "$(registered SilentSettings)" = 'C:\Program Files\Run Demo\install.sss' ] || fail "install: no SilentSettings"
[ -z "$(registered Comments)" ] || fail "install: an empty variable was registered"
log=$app/install.log
for line in 'AppID=RunDemo' 'C:\Program Files\Run Demo\app.txt=' 'C:\Program Files\Run Demo\docs\readme.txt=' \
  'Title=Remove Run Demo' "${uninstall_key}=" 'HKLM\SOFTWARE\Tessaly Tests\Run Demo\'"'Path'="; do
  tr -d '\r' <"$log" 2>/dev/null | grep -qxF "$line" || fail "install: the log lacks $line"
done
grep -q 'silentsettings' "$app/install.sss" 2>/dev/null || fail "install: no silent settings file"
[ -z "$(find "$WINEPREFIX/drive_c/users" -path '*Temp/*' | head -n 1)" ] || fail "install: the temporary folder stays"

# --- A repair with the stored settings puts back what the user deleted.
rm "$app/app.txt"
run 0 "repair" "$files/plain/setup" /repair RunDemo
[ -f "$app/app.txt" ] || fail "repair: app.txt not put back"
run 255 "repair of another application" "$files/plain/setup" /repair Other
grep -qF 'Cannot repair application!' "$TESSALY_MSGBOX_LOG" || fail "repair of another application: no message"

[ "$(cat "$decoy/MARKER")" = r ] || fail "the run deleted through the Z: drive"
finish "installation by a packed setup program"

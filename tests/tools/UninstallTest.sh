#!/usr/bin/env bash
# Install, list, uninstall: a project packed by tessaly pack (which adds the uninstaller it finds in
# the build tree) is installed silently into a fresh machine, shows in tessaly list, and tessaly
# uninstall --silent leaves the machine's files and registry as they were before the install.
# Also the pack options for the carried programs, and the commands' errors.
# Usage: UninstallTest.sh TESSALY PACKAGED-ENGINE TESSALY-UNINSTALL
#   PACKAGED-ENGINE  the size-optimised engine that packages are appended to
tessaly=$(realpath "$1") packaged=$(realpath "$2") uninstaller=$(realpath "$3")
source "$(dirname "$0")/CommandTestSupport.sh"
export WINEPREFIX="$work/machine"
export SOURCE_DATE_EPOCH=1700000000
unset TESSALY_MSGBOX_ANSWERS

"$tessaly" machine init >/dev/null 2>&1 || fail "machine init"
# Z: leads to a decoy root that reaches only the folder of the packed setup program, never the
# host's root.
point_z_into "$work/decoy-root" "$work/dist"
# Every Windows machine has the key that holds the uninstall entries; a fresh one does not yet.
"$tessaly" reg add 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /f >/dev/null ||
  fail "reg add"

project=$work/project
mkdir -p "$project/data/Program/docs"
echo "application" >"$project/data/Program/app.txt"
echo "documentation" >"$project/data/Program/docs/readme.txt"
cat >"$project/main.xml" <<'EOF'
<?xml version="1.0"?>
<xo2project version="1.0">
	<variables>
		<var name="AppID" value="UTest"/>
		<var name="AppName" value="Uninstall Test"/>
		<var name="AppVersion" value="2.5"/>
		<var name="CompanyName" value="Tessaly Tests"/>
		<var name="Uninstall" value="1"/>
		<var name="InstallPath" value="%ProgramFiles%\UTest"/>
		<var name="UTEST_HOME" value="%InstallPath%" type="envvar"/>
	</variables>
	<components>
		<component id="Program" package="setup">
			<files>
				<file src="app.txt" dst="%InstallPath%\app.txt"/>
				<file src="docs\readme.txt" dst="%InstallPath%\docs\readme.txt"/>
			</files>
			<registry>
				<reg key="HKLM\Software\Tessaly Tests\UTest" param="Path" value="%InstallPath%"/>
			</registry>
			<inifiles>
				<ini file="%InstallPath%\app.ini" section="Settings" param="Greeting" value="hello"/>
				<ini file="%Windows%\system.ini" section="UTest" param="Installed" value="1"/>
			</inifiles>
			<shortcuts>
				<shortcut name="%ProgramsMenu%\UTest\App" cmdline="%InstallPath%\app.txt" workdir="%InstallPath%"/>
			</shortcuts>
		</component>
	</components>
	<features>
		<feature id="Main" name="Main" required="1">
			<components><component id="Program"/></components>
		</feature>
	</features>
	<packages><package filename="setup"/></packages>
</xo2project>
EOF
# An INI file of the machine that the installation adds an entry to and the uninstall takes off
# again, in the form in which INI files are written back (so only its time changes).
printf '[drivers]\r\nwave=mmdrv.dll\r\n\r\n' >"$WINEPREFIX/drive_c/windows/system.ini"

# The machine as comparable text: each entry with its mode (and a file's size, time and digest),
# and the registry without the times Wine keeps per key; an INI file's time is its last rewrite. The machine's record of a restart request
# (the environment step asks for one) belongs to the machine, not to the application.
snapshot() {
  (
    cd "$WINEPREFIX" || exit 1
    find . -path ./dosdevices -prune -o ! -name '*.reg' ! -name .tessaly-registry.lock -print |
      LC_ALL=C sort | while IFS= read -r entry; do
      if [ -d "$entry" ]; then
        echo "$entry folder $(stat -c %a "$entry")"
      elif [[ "$entry" == *.ini ]]; then
        echo "$entry $(stat -c '%a %s' "$entry") $(md5sum <"$entry" | cut -c1-32)"
      else
        echo "$entry $(stat -c '%a %s %Y' "$entry") $(md5sum <"$entry" | cut -c1-32)"
      fi
    done
    for hive in system.reg user.reg userdef.reg; do
      echo "== $hive"
      sed -e '/^#time=/d' -e 's/^\(\[.*\]\) [0-9]*$/\1/' "$hive" |
        awk '/^\[/ { skip = ($0 ~ /^\[Software\\\\Tessaly\\\\Machine\]/) } !skip'
    done
  )
}

# --- pack: the uninstaller and the restart program ride along by default.
expect_status 0 "pack" "$tessaly" pack "$project" -o "$work/dist" --stub "$packaged"
"$tessaly" package list "$work/dist/setup" >"$work/list" 2>&1 || fail "package list"
for program in Uninstall.exe Resume.exe; do
  grep -q " $program\$" "$work/list" || fail "the package carries no $program: $(cat "$work/list")"
done
"$tessaly" package extract "$work/dist/setup" -o "$work/x" >/dev/null 2>&1 || fail "package extract"
cmp -s "$work/x/Uninstall.exe" "$uninstaller" || fail "the package's Uninstall.exe is not the build's tessaly-uninstall"

expect_status 0 "pack without them" "$tessaly" pack "$project" -o "$work/bare" --stub "$packaged" \
  --no-uninstaller --no-resume-program
"$tessaly" package list "$work/bare/setup" | grep -q "\.exe$" && fail "--no-... still carries a program"
mkdir -p "$work/own/presetup" && cp -r "$project/main.xml" "$project/data" "$work/own/"
echo "the project's own" >"$work/own/presetup/Uninstall.exe"
expect_status 0 "pack with the project's own" "$tessaly" pack "$work/own" -o "$work/ownout" --stub "$packaged"
"$tessaly" package list "$work/ownout/setup" | grep -q "^ *18 .* Uninstall.exe$" ||
  fail "the project's own Uninstall.exe was replaced"
expect_status 1 "a named program that is missing" "$tessaly" pack "$project" -o "$work/none" \
  --stub "$packaged" --uninstaller "$work/missing"
expect_status 2 "both --uninstaller and --no-uninstaller" "$tessaly" pack "$project" \
  --uninstaller "$uninstaller" --no-uninstaller

# --- install, list, uninstall.
before=$(snapshot)
expect_status 0 "silent installation" "$work/dist/setup" /s
installed="$WINEPREFIX/drive_c/Program Files/UTest"
for file in app.txt docs/readme.txt app.ini Uninstall.exe install.log; do
  [ -f "$installed/$file" ] || fail "not installed: $file"
done
grep -q "^\[UTest\]" "$WINEPREFIX/drive_c/windows/system.ini" || fail "no INI entry in system.ini"
expect_status 0 "machine restart" "$tessaly" machine restart

expect_status 0 "list" "$tessaly" list
printf 'UTest\tUninstall Test\t2.5\tTessaly Tests\tC:\\Program Files\\UTest\n' | cmp -s - "$work/out" ||
  fail "list: $(cat "$work/out")"

expect_status 0 "uninstall" "$tessaly" uninstall UTest --silent
after=$(snapshot)
[ "$before" = "$after" ] || fail "the machine differs after the uninstall:
$(diff <(echo "$before") <(echo "$after"))"

expect_status 0 "list when nothing is installed" "$tessaly" list
[ -s "$work/out" ] && fail "list after the uninstall: $(cat "$work/out")"
expect_status 1 "uninstall of what is not installed" "$tessaly" uninstall UTest
grep -q "no application 'UTest' is installed" "$work/err" || fail "not installed: $(cat "$work/err")"

# --- the commands' errors and help.
expect_status 2 "uninstall without APPID" "$tessaly" uninstall
expect_status 2 "uninstall with a key path" "$tessaly" uninstall 'A\B'
expect_status 2 "list with an unknown option" "$tessaly" list --bogus
expect_status 0 "uninstall --help" "$tessaly" uninstall --help
expect_status 0 "tessaly-uninstall --help" "$uninstaller" --help
grep -q "Usage: tessaly-uninstall LOG" "$work/out" || fail "tessaly-uninstall --help shows no usage"
expect_status 2 "tessaly-uninstall without a log" "$uninstaller"
expect_status 1 "tessaly-uninstall with a missing log" "$uninstaller" 'C:\none\install.log' /s
grep -q 'cannot read the uninstall log "C:\\none\\install.log"' "$work/err" || fail "missing log: $(cat "$work/err")"

finish "UninstallTest"

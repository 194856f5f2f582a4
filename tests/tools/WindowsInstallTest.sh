#!/usr/bin/env bash
# The Windows setup program end to end under Wine: examples/hello packed with the Windows engine
# (TESSALY_WINDOWS_SETUP), Uninstall.exe and Resume.exe by the Linux pack tool (TESSALY_PACK_TOOL),
# installed silently with "setup.exe /s" into a prefix of the test's own: the files, the registry
# (read with wine reg query), the INI entry, the shortcut and the uninstall entry are there; the
# registered UninstallString removes the application and leaves the prefix as it was; a run that
# fails rolls back.
source "$(dirname "$0")/CommandTestSupport.sh"
source "$(dirname "$0")/WineSupport.sh"
export SOURCE_DATE_EPOCH=1700000000
[ -x "$TESSALY_PACK_TOOL" ] ||
  fail "the pack tool $TESSALY_PACK_TOOL is missing: build the release preset first (scripts/test.sh does)"

wine_prefix "$work/machine"
wine_without_display
z=$work/machine/z
mkdir -p "$z/dist"
cp -r "$TESSALY_SOURCE/examples/hello" "$work/hello"
pack() {
  "$TESSALY_PACK_TOOL" pack "$1" --output "$2" --stub "$TESSALY_WINDOWS_SETUP" \
    --uninstaller "$TESSALY_WINDOWS_UNINSTALL" --resume-program "$TESSALY_WINDOWS_RESUME" >"$work/pack.log" 2>&1 ||
    fail "pack $1: $(cat "$work/pack.log")"
}
pack "$work/hello" "$z/dist"
[ -f "$z/dist/setup.exe" ] && [ -f "$z/dist/Extras.xop" ] || fail "pack makes setup.exe and Extras.xop: $(ls "$z/dist")"
[ "$(head -c 2 "$z/dist/setup.exe")" = "MZ" ] || fail "the packed setup program is a Windows program"

# The prefix as comparable text: the user's and the program folders, and the registry keys the
# application touches.
hello_key='HKLM\Software\Tessaly Samples\Hello'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TessalyHello'
snapshot() {
  (cd "$WINEPREFIX/drive_c" && find "Program Files" users -path '*/Temp' -prune -o -print | LC_ALL=C sort)
  for key in "$hello_key" "$uninstall_key" 'HKCU\Environment'; do
    echo "== $key"
    wine reg query "$key" 2>/dev/null | tr -d '\r'
  done
}
before=$(snapshot)

wine "$(windows_path "$z/dist/setup.exe")" /s >"$work/out" 2>&1 </dev/null
status=$?
[ "$status" -eq 0 ] || fail "setup.exe /s installs (exit $status): $(cat "$work/out")"

app=$WINEPREFIX/drive_c/Program\ Files/Hello
for file in hello.txt hello.bat hello.sh; do
  cmp -s "$app/$file" "$work/hello/data/Program/$file" || fail "$file is installed as packed"
done
ls "$app/samples" | grep -q . || fail "the Extras package's samples are installed: $(ls "$app")"
query() { wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | awk -v n="$2" '$1 == n { $1 = ""; $2 = ""; sub(/^  */, ""); print }'; }
[ "$(query "$hello_key" InstallPath)" = 'C:\Program Files\Hello' ] || fail "the registry holds the install path: $(wine reg query "$hello_key" 2>&1)"
[ "$(query "$hello_key" Version)" = "1.0" ] || fail "the registry holds the version"
[ "$(query "$hello_key" Greetings)" = "0x1" ] || fail "the registry holds the DWORD"
grep -q 'Greeting=Hello from Tessaly!' "$app/hello.ini" || fail "the INI entry is written: $(cat "$app/hello.ini")"
shortcut=$(find "$WINEPREFIX/drive_c/users" -path '*/Programs/Hello/Hello.lnk' | head -1)
[ -n "$shortcut" ] || fail "the Start menu shortcut is made"
uninstall_string=$(query "$uninstall_key" UninstallString)
[[ "$uninstall_string" == *'Uninstall.exe"'* ]] || fail "the uninstall entry names Uninstall.exe: $uninstall_string"
[ "$(query "$uninstall_key" DisplayName)" = "Hello" ] || fail "the uninstall entry names the application"

# The registered command, silently. Uninstall.exe hands its work to a copy of itself outside the
# application's folder and ends; the server's end is the end of both.
eval "uninstall=($uninstall_string)"
wine "${uninstall[@]}" /s >"$work/out" 2>&1 </dev/null
status=$?
[ "$status" -eq 0 ] || fail "the UninstallString removes the application (exit $status): $(cat "$work/out")"
wineserver --wait
after=$(snapshot)
[ "$before" = "$after" ] || fail "the prefix is as before the install: $(diff <(echo "$before") <(echo "$after"))"

# A run that fails half-way rolls back: a folder stands where a file must go, the run reports the
# file in a box and fails, and the files it had copied before are gone again, with no trace in the
# registry.
mkdir -p "$app/hello.bat"
planted=$(snapshot)
TESSALY_MSGBOX_LOG=$(windows_path "$z/boxes.log") TESSALY_MSGBOX_ANSWERS=ok \
  wine "$(windows_path "$z/dist/setup.exe")" /s >"$work/out" 2>&1 </dev/null
status=$?
[ "$status" -eq 255 ] || fail "a run that cannot install a file fails with 255, not $status"
grep -q 'Cannot install' "$z/boxes.log" 2>/dev/null || fail "the failed file is reported: $(cat "$z/boxes.log" 2>/dev/null)"
[ "$(snapshot)" = "$planted" ] || fail "the failed run rolls back: $(diff <(echo "$planted") <(snapshot))"

finish windows_install

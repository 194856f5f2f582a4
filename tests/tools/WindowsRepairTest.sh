#!/usr/bin/env bash
# A repair under Wine, as the user starts it: examples/hello packed for Windows (TESSALY_PACK_TOOL,
# TESSALY_WINDOWS_SETUP, TESSALY_WINDOWS_UNINSTALL) is installed with "setup.exe /s"; the user then
# deletes a file and the optional samples, damages another file without changing its size or time,
# deletes a registry value and empties the INI file. "setup.exe /repair TessalyHello" puts all of it
# back from the stored silent settings, without a question, and the registered UninstallString still
# removes everything. A repair that names the application in another case is refused.
source "$(dirname "$0")/CommandTestSupport.sh"
source "$(dirname "$0")/WineSupport.sh"
export SOURCE_DATE_EPOCH=1700000000
[ -x "$TESSALY_PACK_TOOL" ] ||
  fail "the pack tool $TESSALY_PACK_TOOL is missing: build the release preset first (scripts/test.sh does)"

wine_prefix "$work/machine"
wine_without_display
z=$work/machine/z
mkdir -p "$z/dist"
"$TESSALY_PACK_TOOL" pack "$TESSALY_SOURCE/examples/hello" --output "$z/dist" --stub "$TESSALY_WINDOWS_SETUP" \
  --uninstaller "$TESSALY_WINDOWS_UNINSTALL" --no-resume-program >"$work/pack.log" 2>&1 ||
  fail "pack examples/hello: $(cat "$work/pack.log")"
setup=$(windows_path "$z/dist/setup.exe")
data=$TESSALY_SOURCE/examples/hello/data/Program

hello_key='HKLM\Software\Tessaly Samples\Hello'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TessalyHello'
snapshot() {
  (cd "$WINEPREFIX/drive_c" && find "Program Files" users -path '*/Temp' -prune -o -print | LC_ALL=C sort)
  for key in "$hello_key" "$uninstall_key" 'HKCU\Environment'; do
    echo "== $key"
    wine reg query "$key" 2>/dev/null | tr -d '\r'
  done
}
query() { wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | awk -v n="$2" '$1 == n { $1 = ""; $2 = ""; sub(/^  */, ""); print }'; }
before=$(snapshot)

run_setup() {  # expected status, description, arguments...
  local expected=$1 description=$2
  shift 2
  TESSALY_MSGBOX_LOG=$(windows_path "$z/boxes.log") TESSALY_MSGBOX_ANSWERS=ok \
    wine "$setup" "$@" >"$work/out" 2>&1 </dev/null
  local status=$?
  [ "$status" -eq "$expected" ] ||
    fail "$description: exit $status, expected $expected: $(cat "$work/out" "$z/boxes.log" 2>/dev/null)"
}
run_setup 0 "setup.exe /s installs"
app=$WINEPREFIX/drive_c/Program\ Files/Hello
installed=$(snapshot)
[ -n "$(find "$app" -maxdepth 1 -name '*.sss')" ] || fail "the install stores its silent settings: $(ls "$app")"

# What the user breaks.
rm "$app/hello.bat"
rm -r "$app/samples"
cp -p "$app/hello.txt" "$work/hello.txt"
tr 'a-z' 'A-Z' <"$work/hello.txt" >"$app/hello.txt"
touch -r "$work/hello.txt" "$app/hello.txt"
cmp -s "$app/hello.txt" "$data/hello.txt" && fail "the damaged file differs from the packed one"
wine reg delete "$hello_key" /v Version /f >/dev/null 2>&1 || fail "the registry value can be deleted"
: >"$app/hello.ini"
rm -f "$z/boxes.log"

# A repair with another case of the application's name is another application.
run_setup 255 "a repair of TESSALYHELLO is refused" /repair TESSALYHELLO
grep -q 'Cannot repair application!' "$z/boxes.log" 2>/dev/null ||
  fail "the refused repair says so: $(cat "$z/boxes.log" 2>/dev/null)"
[ -f "$app/hello.bat" ] && fail "the refused repair installed files"
rm -f "$z/boxes.log"

run_setup 0 "setup.exe /repair TessalyHello" /repair TessalyHello
[ -s "$z/boxes.log" ] && fail "the repair is silent: $(cat "$z/boxes.log")"
for file in hello.txt hello.bat hello.sh; do
  cmp -s "$app/$file" "$data/$file" || fail "the repair puts back $file as packed"
done
[ "$(snapshot)" = "$installed" ] ||
  fail "the repair restores the installation: $(diff <(echo "$installed") <(snapshot))"
[ "$(query "$hello_key" Version)" = "1.0" ] || fail "the repair writes the registry value again"
grep -q 'Greeting=Hello from Tessaly!' "$app/hello.ini" || fail "the repair writes the INI entry again: $(cat "$app/hello.ini")"

# The repaired installation is still removed whole by its uninstall entry.
uninstall_string=$(query "$uninstall_key" UninstallString)
eval "uninstall=($uninstall_string)"
wine "${uninstall[@]}" /s >"$work/out" 2>&1 </dev/null
status=$?
[ "$status" -eq 0 ] || fail "the UninstallString removes the repaired application (exit $status): $(cat "$work/out")"
wineserver --wait
after=$(snapshot)
[ "$before" = "$after" ] || fail "the prefix is as before the install: $(diff <(echo "$before") <(echo "$after"))"

finish windows_repair

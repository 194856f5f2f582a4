#!/usr/bin/env bash
# The graphical installer end to end: examples/hello packed with --gui for Windows, its setup.exe
# run under Wine in a virtual X display (Xvfb) and driven with keys through the wizard's pages to a
# full installation. The machine afterwards (files, registry read with wine reg query, the
# uninstall entry) is the machine a silent install ("setup.exe /s") of the same choices leaves, and
# the registered uninstaller leaves the prefix as it was before. The package's splash shows first:
# its bitmap, centred, shaped by its transparent colour.
#
# Environment: TESSALY_PACK_TOOL (the Linux tessaly program), TESSALY_SOURCE, TESSALY_WINDOWS_SETUP,
# TESSALY_WINDOWS_UNINSTALL, TESSALY_WINDOWS_RESUME, TESSALY_WIZARD_DLL, TESSALY_WINE_TEMPLATE.
if ! command -v xvfb-run >/dev/null; then
  echo "SKIPPED: xvfb-run is not installed (Debian package xvfb); the wizard cannot be shown" >&2
  exit 77
fi
if [ -z "${WIZARD_TEST_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" env WIZARD_TEST_DISPLAY=1 bash "$0" "$@"
fi
for tool in xdotool import compare convert; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
source "$(dirname "$0")/../../tools/CommandTestSupport.sh"
source "$(dirname "$0")/../../tools/WineSupport.sh"
source "$(dirname "$0")/WizardDrive.sh"
export SOURCE_DATE_EPOCH=1700000000
[ -x "$TESSALY_PACK_TOOL" ] ||
  fail "the pack tool $TESSALY_PACK_TOOL is missing: build the release preset first (scripts/test.sh does)"
shots=$work/shots
mkdir -p "$shots"

wine_prefix "$work/machine"
# Wine draws the windows' frames itself: Xvfb has no window manager.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 ||
  fail "cannot switch Wine's window management off"
z=$wine_folder/z
mkdir -p "$z/dist"
# A splash: a white bar on a blue disc, the magenta around it transparent, shown for 4 seconds (time
# enough to photograph it).
cp -r "$TESSALY_SOURCE/examples/hello" "$work/hello"
convert -size 240x140 xc:'#FF00FF' -fill '#2060C0' -draw 'circle 120,70 120,5' -fill white \
  -draw 'rectangle 60,60 180,80' BMP3:"$work/hello/presetup/splash.bmp" &&
  printf '\004\000\000\000\377\000\377\000\144\000\000\000' >>"$work/hello/presetup/splash.bmp" ||
  fail "cannot draw the splash"
"$TESSALY_PACK_TOOL" pack "$work/hello" --output "$z/dist" --stub "$TESSALY_WINDOWS_SETUP" \
  --uninstaller "$TESSALY_WINDOWS_UNINSTALL" --resume-program "$TESSALY_WINDOWS_RESUME" \
  --gui --gui-library "$TESSALY_WIZARD_DLL" >"$work/pack.log" 2>&1 || fail "pack --gui: $(cat "$work/pack.log")"

# The machine as comparable text: the files below the program and user folders with their
# contents, and the registry keys the application touches.
app=$WINEPREFIX/drive_c/Program\ Files/Hello
hello_key='HKLM\Software\Tessaly Samples\Hello'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TessalyHello'
snapshot() {
  (cd "$WINEPREFIX/drive_c" && find "Program Files" users -path '*/Temp' -prune -o -print | LC_ALL=C sort)
  # The installation's own log records when it ran.
  (cd "$WINEPREFIX/drive_c" && find "Program Files/Hello" -type f ! -name install.log -print0 2>/dev/null |
    LC_ALL=C sort -z | xargs -0 -r sha256sum)
  for key in "$hello_key" "$uninstall_key" 'HKCU\Environment'; do
    echo "== $key"
    wine reg query "$key" 2>/dev/null | tr -d '\r'
  done
}
query() { wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | awk -v n="$2" '$1 == n { $1 = ""; $2 = ""; sub(/^  */, ""); print }'; }
uninstall() {  # what
  local command
  command=$(query "$uninstall_key" UninstallString)
  [[ "$command" == *'Uninstall.exe"'* ]] || { fail "$1: no uninstall entry: $command"; return; }
  eval "command=($command)"
  expect_status 0 "$1: the registered uninstaller" wine "${command[@]}" /s
  # Uninstall.exe hands its work to a copy of itself and ends; the server's end is the end of both.
  wineserver --wait
}
before=$(snapshot)

# --- The wizard: every page with its default choice, the keyboard alone.
title="Hello Setup"
wine 'Z:\dist\setup.exe' >"$work/setup.out" 2>&1 </dev/null &
setup_pid=$!
if wait_window XOSplashWindow "the splash"; then
  eval "$(xdotool getwindowgeometry --shell "$window")"
  [ "$WIDTH" = 240 ] && [ "$HEIGHT" = 140 ] || fail "the splash has the bitmap's size, not ${WIDTH}x$HEIGHT"
  screen_width=$(xdotool getdisplaygeometry | cut -d' ' -f1)
  [ "$X" = $(((screen_width - 240) / 2)) ] || fail "the splash is centred: left $X"
  import -window root -crop "240x140+$X+$Y" "$work/splash.png"
  pixel() { convert "$work/splash.png" -format "%[pixel:p{$1,$2}]" info:; }
  [ "$(pixel 120 70)" = "srgb(255,255,255)" ] || fail "the splash's bitmap is painted: $(pixel 120 70) in its middle"
  [ "$(pixel 2 2)" != "srgb(255,0,255)" ] ||
    fail "the splash's transparent colour is cut out: its corner shows $(pixel 2 2)"
  deviation=$(convert "$work/splash.png" -colorspace Gray -format '%[fx:standard_deviation]' info:)
  awk -v d="$deviation" 'BEGIN { exit !(d > 0.02) }' || fail "the splash is blank"
fi
wait_window "$title - Welcome" "welcome" && shot 1-welcome
# The engine is a console program: started from the shell it shows no terminal beside the wizard.
consoles=$(xdotool search --onlyvisible --name 'setup\.exe' getwindowname %@ 2>/dev/null)
[ -z "$consoles" ] || fail "a console window shows beside the wizard: $consoles"
keys Return
wait_window "$title - Features" "features" && shot 2-features && keys Return
wait_window "$title - Installation folder" "folder" && shot 3-folder && keys Return
wait_window "$title - Ready to install" "summary" && shot 4-summary && keys Return
wait_window "$title - Finished" "finish" && shot 5-finish && keys Return
deadline=$((SECONDS + wait_limit))
while kill -0 "$setup_pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
kill -0 "$setup_pid" 2>/dev/null && { fail "setup.exe does not end after the finish page"; kill "$setup_pid"; }
wait "$setup_pid"
status=$?
[ "$status" -eq 0 ] || fail "the wizard's installation ends with $status: $(cat "$work/setup.out")"
check_shots
wizard=$(snapshot)
for file in hello.txt hello.bat hello.sh docs/readme.txt; do
  cmp -s "$app/$file" "$TESSALY_SOURCE/examples/hello/data/Program/$file" || fail "the wizard installed $file"
done
[ -f "$app/samples/sample1.txt" ] || fail "the wizard installed the Samples feature from Extras.xop"
[ "$(query "$hello_key" InstallPath)" = 'C:\Program Files\Hello' ] ||
  fail "the wizard's installation wrote the registry: $(wine reg query "$hello_key" 2>&1)"
[ "$(query "$uninstall_key" DisplayName)" = "Hello" ] || fail "the wizard's installation registered its uninstaller"

uninstall "after the wizard"
after=$(snapshot)
[ "$before" = "$after" ] || fail "uninstalled, the prefix is as before: $(diff <(echo "$before") <(echo "$after"))"

# --- The same choices silently.
expect_status 0 "setup.exe /s" wine 'Z:\dist\setup.exe' /s
silent=$(snapshot)
[ "$wizard" = "$silent" ] ||
  fail "the wizard's machine differs from the silent install's: $(diff <(echo "$wizard") <(echo "$silent"))"
uninstall "after the silent install"
[ "$before" = "$(snapshot)" ] || fail "uninstalled again, the prefix is as before"

finish wizard_setup

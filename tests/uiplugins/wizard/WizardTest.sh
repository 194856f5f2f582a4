#!/usr/bin/env bash
# The wizard plug-in driven as a person drives it: under Wine, in a virtual X display (Xvfb), a
# Windows program loads the DLL as the engine's plug-in host does and runs an installation through
# it (TESSALY_WIZARD_HOST, tests/uiplugins/wizard/WizardHost.cpp); xdotool types the keys, and every
# step waits for the window it expects (by its title, which names the page) or for the line the
# host logs, with a generous timeout, never for a fixed time. Every page is photographed
# (imagemagick's import); the pictures must not be blank and must differ from page to page. They
# are left in TESSALY_WIZARD_SHOTS, from where docs/wizard/ takes its current set.
#
# Environment: TESSALY_WIZARD_HOST, TESSALY_WIZARD_DLL, TESSALY_WIZARD_PROJECT (the licence and
# language files), TESSALY_WIZARD_SHOTS, TESSALY_WINE_TEMPLATE.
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

shots=${TESSALY_WIZARD_SHOTS:-$work/shots}
rm -rf "$shots" && mkdir -p "$shots"

# One machine for the whole test, its wine server kept running between the runs.
wine_prefix "$work/machine"
wineserver -p
# Wine draws the windows' frames itself: Xvfb has no window manager.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 ||
  fail "cannot switch Wine's window management off"
setup=$wine_folder/z/setup
mkdir -p "$setup/plugins/0" "$setup/lng"
cp "$TESSALY_WIZARD_HOST" "$setup/host.exe"
cp "$TESSALY_WIZARD_DLL" "$setup/plugins/0/wizard.dll"
cp "$TESSALY_WIZARD_PROJECT/plugins/0/licence.txt" "$setup/plugins/0/"
cp "$TESSALY_WIZARD_PROJECT"/lng/*.lng "$setup/lng/"
app=$WINEPREFIX/drive_c/Program\ Files/WizSample
log=$wine_folder/z/log.txt
title="Wiz Sample Setup"

# Starts the host with a fresh log; the installation folder is left as the case made it.
host_pid=""
start_host() {  # arguments...
  rm -f "$log" "$wine_folder/z/go"
  wine 'Z:\setup\host.exe' "/log:Z:\\log.txt" "$@" >"$work/host.out" 2>&1 &
  host_pid=$!
}

# Waits for the host to end: its exit status must be STATUS.
expect_end() {  # status, what
  local deadline=$((SECONDS + wait_limit)) status
  while kill -0 "$host_pid" 2>/dev/null; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      fail "$2: the host did not end; its log: $(cat "$log" 2>/dev/null)"
      kill "$host_pid" 2>/dev/null
      return
    fi
    sleep 0.1
  done
  wait "$host_pid"
  status=$?
  [ "$status" = "$1" ] || fail "$2: exit status $status, expected $1; log: $(cat "$log" 2>/dev/null)"
}

wait_page() { wait_window "$title - $1" "$2"; }

# Cancel: the question, answered Yes.
confirm_cancel() {  # question's title, what
  wait_window "$1" "$2: the cancel question" && keys y
}

# --- A full installation with the default choices, every page photographed.
rm -rf "$app"
start_host /hold:'Z:\go'
wait_page Language "full" && shot 01-language && keys Return
wait_page Welcome "full" && shot 02-welcome && keys Return
wait_page "Licence agreement" "full" && keys Return
# Next before the agreement is accepted is refused, with the reason shown.
# The refusal leaves the keyboard on the box to tick.
wait_page "Licence agreement" "full" && shot 03-licence-refused
keys space && shot 04-licence && keys Return
wait_page "Installation type" "full" && shot 05-installtype && keys Return
wait_page Features "full" && shot 06-features && keys Return
wait_page "Installation folder" "full" && shot 07-folder && keys Return
wait_page "Ready to install" "full" && shot 08-summary && keys Return
wait_page Installing "full" && wait_log holding "full" && shot 09-progress
touch "$wine_folder/z/go"
wait_page Finished "full" && shot 11-finish && keys Return
expect_end 0 "full"
grep -qxF "result installed" "$log" || fail "full: not installed: $(cat "$log")"
installed_state() { (cd "$app" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum); }
installed_state >"$work/state-wizard"
[ -s "$work/state-wizard" ] || fail "full: nothing was installed"

# The same choices made silently give the same files.
rm -rf "$app"
expect_status 0 "silent install" wine 'Z:\setup\host.exe' /s '/log:Z:\silent.txt'
installed_state >"$work/state-silent"
diff "$work/state-wizard" "$work/state-silent" >"$work/state-diff" ||
  fail "the wizard's installation differs from the silent one: $(cat "$work/state-diff")"

# --- A deselected feature is not installed; the required one refuses, and says so.
rm -rf "$app"
start_host
wait_page Language "features" && keys Return
wait_page Welcome "features" && keys Return
wait_page "Licence agreement" "features" && keys Tab space Return
wait_page "Installation type" "features" && keys Return
wait_page Features "features" && keys space
wait_log "feature Core refused" "features: the required feature"
shot 06-features-refused
# The mouse: a click on Documentation's check box (in the window's pixels, as the pictures show it).
click 47 128
wait_log "feature Docs 0" "features: Documentation deselected by a click"
keys Return
# Browse opens the system's folder dialog over the wizard; cancelled, the folder stays.
wait_page "Installation folder" "features" && click 444 157
wait_window "Browse for Folder" "features: Browse" && keys Escape
wait_page "Installation folder" "features: back from Browse" && keys alt+n
wait_page "Ready to install" "features" && keys Return
wait_page Finished "features" && keys Return
expect_end 0 "features"
grep -qxF "features Core=1,Docs=0,Examples=0" "$log" || fail "features: $(grep features "$log")"
[ -f "$app/program.txt" ] || fail "features: the program was not installed"
[ -e "$app/docs" ] && fail "features: the deselected feature's files were installed"
installed_state >"$work/state-wizard"
rm -rf "$app"
expect_status 0 "silent install of the program alone" wine 'Z:\setup\host.exe' /s /features:Core '/log:Z:\silent.txt'
installed_state >"$work/state-silent"
diff "$work/state-wizard" "$work/state-silent" >/dev/null ||
  fail "features: the wizard's installation differs from the silent one"

# --- A wrong password is asked again; the right one goes on.
rm -rf "$app"
start_host /password:s3cret
wait_page Language "password" && keys Return
wait_page Welcome "password" && keys Return
wait_page "Licence agreement" "password" && keys Tab space Return
wait_page Password "password" && type_text wrong && keys Return
wait_log "password wrong" "password: the wrong one"
wait_page Password "password: asked again" && shot 10-password-wrong
type_text s3cret && keys Return
wait_log "password right" "password: the right one"
wait_page "Installation type" "password: the next page" && keys Escape
confirm_cancel Cancel "password"
expect_end 1 "password"

# --- Files already there: the question comes once, "replace all" replaces them all.
rm -rf "$app" && mkdir -p "$app"
echo "newer program" >"$app/program.txt"
echo "newer settings" >"$app/settings.txt"
start_host
wait_page Language "conflict" && keys Return
wait_page Welcome "conflict" && keys Return
wait_page "Licence agreement" "conflict" && keys Tab space Return
wait_page "Installation type" "conflict" && keys Return
wait_page Features "conflict" && keys Return
wait_page "Installation folder" "conflict" && keys Return
wait_page "Ready to install" "conflict" && keys Return
wait_page "File conflict" "conflict" && shot 12-conflict && keys 4
wait_page Finished "conflict" && keys Return
expect_end 0 "conflict"
[ "$(grep -c '^conflict ' "$log")" = 1 ] || fail "conflict: asked other than once: $(cat "$log")"
grep -qxF 'conflict program.txt 4' "$log" || fail "conflict: not answered replace all: $(cat "$log")"
grep -qx 'installed program.txt.' "$app/program.txt" || fail "conflict: program.txt kept"
grep -qx 'installed settings.txt.' "$app/settings.txt" || fail "conflict: settings.txt kept"

# --- The restart question on the finish page.
rm -rf "$app"
start_host /reboot
for page in Language Welcome; do wait_page $page "restart" && keys Return; done
wait_page "Licence agreement" "restart" && keys Tab space Return
for page in "Installation type" Features "Installation folder" "Ready to install"; do
  wait_page "$page" "restart" && keys Return
done
wait_page Finished "restart" && shot 13-restart && keys Up Return
wait_log "reboot 1" "restart: Restart now chosen"
expect_end 0 "restart"

# --- A second language: the texts come from its language file.
start_host
wait_page Language "language" && keys Down Return
wait_log "language DEU" "language: chosen"
wait_page Willkommen "language: the welcome title in German" && shot 14-welcome-german
keys Escape
confirm_cancel Abbrechen "language"
expect_end 1 "language"
grep -qxF "result cancelled" "$log" || fail "language: not cancelled: $(cat "$log")"

# --- Cancel on every page, and during the installation: nothing stays on the machine.
cancel_case() {  # page title, pages before it...
  local page=$1
  shift
  rm -rf "$app"
  start_host /password:s3cret /hold:'Z:\go'
  local before
  for before in "$@"; do
    wait_page "$before" "cancel on $page: $before" || return
    case $before in
      "Licence agreement") keys Tab space Return ;;
      Password) type_text s3cret && keys Return ;;
      *) keys Return ;;
    esac
  done
  wait_page "$page" "cancel on $page" || return
  [ "$page" = Installing ] && wait_log holding "cancel during the installation"
  keys Escape
  confirm_cancel Cancel "cancel on $page"
  if [ "$page" = Installing ]; then
    wait_page Finished "cancel during the installation: the finish page" && shot 15-rolled-back
    keys Return
    expect_end 1 "cancel during the installation"
    grep -qxF "rolled back" "$log" || fail "cancel during the installation: no rollback: $(cat "$log")"
  else
    expect_end 1 "cancel on $page"
    grep -qxF "result cancelled" "$log" || fail "cancel on $page: $(cat "$log")"
  fi
  [ -z "$(find "$app" -type f 2>/dev/null)" ] || fail "cancel on $page: files stayed: $(find "$app" -type f)"
}
pages=(Language Welcome "Licence agreement" Password "Installation type" Features "Installation folder"
       "Ready to install" Installing)
for ((i = 0; i < ${#pages[@]}; i++)); do
  cancel_case "${pages[$i]}" "${pages[@]:0:$i}"
done

# --- The pictures: none blank, each page unlike the one before.
check_shots
[ "$(ls "$shots"/*.png | wc -l)" -ge 15 ] || fail "pictures missing: $(ls "$shots")"

finish wizard_ui

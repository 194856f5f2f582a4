#!/usr/bin/env bash
# The terminal installer, driven as a person drives it: tmux runs the setup program on an 80x24
# terminal, send-keys types, capture-pane reads the screen. Every step waits for the screen it
# expects (with a generous timeout), never for a fixed time.
# Usage: TerminalUiTest.sh TESSALY PACKAGED-ENGINE PROJECT
#   PACKAGED-ENGINE  the size-optimised engine that packages are appended to
#   PROJECT          tests/uiplugins/terminal/terminal-ui-project (its db.xml names the plug-in;
#                    tessaly pack adds the library from beside itself)
tessaly=$1 packaged=$2 project=$3
source "$(dirname "$0")/../../tools/CommandTestSupport.sh"
export SOURCE_DATE_EPOCH=1700000000
unset TESSALY_MSGBOX_ANSWERS TESSALY_MSGBOX_LOG
command -v tmux >/dev/null || { echo "tmux is not installed" >&2; exit 1; }

# Each run gets a tmux server of its own: a new server on the socket of one that is shutting down
# would be lost with it.
runs=0
socket=$work/tmux-0.sock
tmx() { tmux -S "$socket" -f /dev/null "$@"; }
trap 'tmx kill-server 2>/dev/null; rm -rf "$work"' EXIT
wait_limit=${TUI_TEST_TIMEOUT:-60}  # seconds for one screen to come

strip -o "$work/stub" "$packaged" || fail "cannot strip the packaged engine"
pack() {  # output folder, extra options...
  local out=$1
  shift
  expect_status 0 "pack into $out" "$tessaly" pack "$project" --output "$out" --stub "$work/stub" "$@"
}
pack "$work/plain"
pack "$work/locked" --password s3cret
# The project with two install types: the default one with every feature, and a custom one.
cp -r "$project" "$work/typed-project"
perl -0pi -e 's{<packages>}{<installtypes><installtype id="Typical" name="Typical" default="1"><features><feature id="Core"/><feature id="Docs"/></features></installtype><installtype id="Own" name="Own choice" custom="1"/></installtypes>\n\t<packages>}' \
  "$work/typed-project/main.xml"
project=$work/typed-project pack "$work/typed"

# --terminal-ui adds the entry and the library to a project that lacks them, with the space each
# feature needs; without it a project without the entry gets neither.
cp -r "$project" "$work/bare" && rm "$work/bare/db.xml"
project=$work/bare pack "$work/added" --terminal-ui
project=$work/bare pack "$work/without"
"$tessaly" package list "$work/added/setup" | grep -qF 'plugins\0\terminal-ui.dll' ||
  fail "--terminal-ui: the library is not in the package"
"$tessaly" package list "$work/without/setup" | grep -qF 'terminal-ui.dll' &&
  fail "without --terminal-ui: the library was added"
"$tessaly" package extract "$work/added/setup" -o "$work/added-files" >/dev/null 2>&1 &&
  "$tessaly" pdb decrypt "$work/added-files/db.pdb" -o "$work/added-db.xml" ||
  fail "--terminal-ui: cannot read the package's database"
grep -qF '<plugin id="TerminalUI">' "$work/added-db.xml" || fail "--terminal-ui: no plug-in entry"
grep -qF '<param name="Docs" value="10"/>' "$work/added-db.xml" ||
  fail "--terminal-ui: the documentation's size is not in the entry: $(cat "$work/added-db.xml")"

# A fresh machine whose Z: drive leads to a decoy holding only the setup programs, so that nothing
# the engine does through Z: reaches the rest of the host.
new_machine() {  # name
  export WINEPREFIX=$work/$1
  "$tessaly" machine init >/dev/null || fail "machine init $1"
  point_z_into "$work/$1-decoy" "$work/plain" "$work/locked" "$work/typed"
  app=$(find "$WINEPREFIX/drive_c" -maxdepth 1 -iname 'Program Files' | head -n 1)/TuiSample
}

screen() { tmx capture-pane -p -t tui; }

# Waits until the screen shows the text; on a timeout the test fails with the screen it saw.
wait_for() {  # text, what is being waited for
  local deadline=$((SECONDS + wait_limit))
  until screen | grep -qF -- "$1"; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      fail "$2: \"$1\" did not appear; the screen was:"$'\n'"$(screen)"
      return 1
    fi
    sleep 0.1
  done
}

keys() { tmx send-keys -t tui "$@"; }

# Starts the setup program on a new 80x24 terminal; `environment` adds variables (TERM=dumb...).
start_setup() {  # program, environment...
  local program=$1
  shift
  rm -f "$work/status"
  tmx kill-server 2>/dev/null
  runs=$((runs + 1))
  socket=$work/tmux-$runs.sock
  tmx new-session -d -s tui -x 80 -y 24 \
    "env WINEPREFIX='$WINEPREFIX' TERM=xterm $* '$program'; echo \$? >'$work/status'; sleep 600"
}

# Waits for the setup program to end; its exit status.
finished_status() {  # what is being waited for
  local deadline=$((SECONDS + wait_limit))
  until [ -s "$work/status" ]; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      fail "$1: the setup program did not end; the screen was:"$'\n'"$(screen)"
      echo timeout
      return
    fi
    sleep 0.1
  done
  cat "$work/status"
}

expect_end() {  # expected status, what
  local status
  status=$(finished_status "$2")
  [ "$status" = "$1" ] || fail "$2: exit status $status, expected $1"
}

# The pages of a default installation up to the summary, in English.
through_language() { wait_for "Choose the language" "$1" && keys Enter; }
through_welcome() { wait_for "This program installs Tui Sample" "$1" && keys Enter; }
through_licence() {
  wait_for "SAMPLE LICENCE" "$1" && keys Space && wait_for "[x] I accept" "$1" && keys Enter
}
through_features() { wait_for "Documentation" "$1" && keys Enter; }
through_folder() { wait_for "TuiSample_" "$1" && keys Enter; }
install_from_summary() { wait_for "Ready to install" "$1" && keys Enter; }

finish_page() {  # what
  wait_for "Tui Sample has been installed." "$1" && keys Enter
  expect_end 0 "$1"
}

# What an installation left: every file below the machine's drive C with its content's digest,
# without the machine's own temporary files.
installed_state() {
  (cd "$WINEPREFIX/drive_c" && find . -path ./users -prune -o -type f -print0 | sort -z |
    xargs -0 -r sha256sum)
}

# --- A full installation on the terminal, with the default choices, equals a silent one.
new_machine full
start_setup "$work/plain/setup"
through_language "full"
through_welcome "full"
wait_for "SAMPLE LICENCE" "full: licence" && keys Enter
wait_for "Accept the agreement to continue." "full: the licence must be accepted"
keys Space && wait_for "[x] I accept" "full: accepting" && keys Enter
wait_for "Space needed:" "full: features page shows the space needed"
screen | grep -qF "Selected in total:" || fail "full: the features page shows no total"
keys Enter
wait_for "Folder:" "full: folder page" && keys Enter
wait_for "Features: Program files, Documentation" "full: summary" && keys Enter
finish_page "full"
[ -f "$app/program.txt" ] && [ -f "$app/docs/guide/index.txt" ] || fail "full: files missing"
installed_state >"$work/state-interactive"

new_machine silent
expect_status 0 "silent install" "$work/plain/setup" /s
installed_state >"$work/state-silent"
diff "$work/state-interactive" "$work/state-silent" >"$work/state-diff" ||
  fail "the interactive install differs from the silent one:"$'\n'"$(cat "$work/state-diff")"
[ -s "$work/state-silent" ] || fail "the silent install installed nothing"

# --- The language page switches the texts to the project's translation.
new_machine language
start_setup "$work/plain/setup"
wait_for "Choose the language" "language" && keys Down Enter
wait_for "Willkommen" "language: the welcome title in German"
screen | grep -qF "[>Weiter<]" || fail "language: the Next button is not translated"
keys Escape && wait_for "Do you want to cancel" "language: cancel question" && keys y
expect_end 255 "language: cancelled"

# --- A feature deselected is not installed; the required one cannot be deselected.
new_machine features
start_setup "$work/plain/setup"
through_language "features"
through_welcome "features"
through_licence "features"
wait_for "> [x] Program files" "features" && keys Space
wait_for "This choice cannot be changed." "features: the required feature refuses"
keys Down Space && wait_for "> [ ] Documentation" "features: deselected"
keys Enter
through_folder "features"
wait_for "Features: Program files" "features: summary"
screen | grep -qF "Documentation" && fail "features: the summary lists the deselected feature"
keys Enter
finish_page "features"
[ -f "$app/program.txt" ] || fail "features: the program was not installed"
[ -e "$app/docs" ] && fail "features: the deselected feature's files were installed"

# --- A feature deselected makes the installation a custom one: the summary says so, and going
# back to the type page shows it; the feature stays deselected and is not installed.
new_machine custom
start_setup "$work/typed/setup"
through_language "custom"
through_welcome "custom"
through_licence "custom"
wait_for "> (*) Typical" "custom: the default install type" && keys Enter
wait_for "> [x] Program files" "custom: features" && keys Down Space
wait_for "> [ ] Documentation" "custom: deselected" && keys Enter
through_folder "custom"
wait_for "Installation type: Own choice" "custom: summary"
screen | grep -qF "Typical" && fail "custom: the summary still names the default type"
screen | grep -qF "Documentation" && fail "custom: the summary lists the deselected feature"
back() {  # what: presses the Back button of the page on the screen
  keys Left && wait_for "[>Back<]" "$1: the Back button" && keys Enter
}
back "custom: summary"
wait_for "TuiSample_" "custom: back on the folder" && back "custom: folder"
wait_for "[ ] Documentation" "custom: back on the features, still deselected" && back "custom: features"
wait_for "> (*) Own choice" "custom: the type page shows the custom type"
keys Enter && through_features "custom: again" && through_folder "custom: again"
wait_for "Installation type: Own choice" "custom: summary again" && keys Enter
finish_page "custom"
[ -f "$app/program.txt" ] || fail "custom: the program was not installed"
[ -e "$app/docs" ] && fail "custom: the deselected feature's files were installed"

# --- Cancel on each page: nothing is installed, and the run ends as failed. Some runs cancel with
# the Cancel button instead of Escape, and one on a terminal without colours or cursor movement.
cancel_case() {  # page, keys that cancel, environment...
  local page=$1 cancel=$2
  shift 2
  new_machine "cancel-$page"
  start_setup "$work/plain/setup" "$@"
  case $page in
    language) wait_for "Choose the language" "cancel on $page" ;;
    welcome) through_language "cancel" && wait_for "This program installs" "cancel on $page" ;;
    licence) through_language "c" && through_welcome "c" && wait_for "SAMPLE LICENCE" "cancel on $page" ;;
    features)
      through_language "c" && through_welcome "c" && through_licence "c"
      wait_for "Documentation" "cancel on $page"
      ;;
    folder)
      through_language "c" && through_welcome "c" && through_licence "c" && through_features "c"
      wait_for "TuiSample_" "cancel on $page"
      ;;
    summary)
      through_language "c" && through_welcome "c" && through_licence "c" && through_features "c"
      through_folder "c" && wait_for "Ready to install" "cancel on $page"
      ;;
  esac
  if [ "$cancel" = escape ]; then
    keys Escape
  else  # the Cancel button: the one after the default, reached with Tab
    keys Tab
    wait_for "[>Cancel<]" "cancel on $page: the Cancel button has the focus" && keys Enter
  fi
  wait_for "Do you want to cancel" "cancel on $page: the question" && keys y
  wait_for "Setup was cancelled" "cancel on $page: the finish line"
  expect_end 255 "cancel on $page"
  [ -e "$app" ] && fail "cancel on $page: the application's folder was made"
}
cancel_case language escape
cancel_case welcome button TERM=dumb NO_COLOR=1
cancel_case licence escape
cancel_case features button
cancel_case folder escape
cancel_case summary escape

# Escape asks first: "No" goes back to the page.
new_machine cancel-no
start_setup "$work/plain/setup"
wait_for "Choose the language" "cancel refused" && keys Escape
wait_for "Do you want to cancel" "cancel refused: the question" && keys n
wait_for "Choose the language" "cancel refused: back on the page" && keys Enter
through_welcome "cancel refused"
wait_for "SAMPLE LICENCE" "cancel refused: the run goes on"
keys Escape && wait_for "Do you want to cancel" "cancel refused" && keys y
expect_end 255 "cancel refused"

# --- A wrong password is asked again; the right one installs.
new_machine password
start_setup "$work/locked/setup"
through_language "password"
through_welcome "password"
through_licence "password"
wait_for "Password:" "password page" && keys -l "wrong" && keys Enter
wait_for "The password is not correct." "password: the wrong one is refused"
keys -l "s3cret" && wait_for "Password: ******_" "password: typed masked" && keys Enter
through_features "password"
through_folder "password"
install_from_summary "password"
finish_page "password"
cmp -s "$app/program.txt" "$project/data/Core/program.txt" ||
  fail "password: the program was not installed from the enciphered data"

# --- Files newer than the package's: the question comes once, "Replace all" replaces them all.
new_machine conflict
mkdir -p "$app"
echo "newer program" >"$app/program.txt"
echo "newer settings" >"$app/settings.txt"
start_setup "$work/plain/setup"
through_language "conflict" && through_welcome "conflict" && through_licence "conflict"
through_features "conflict" && through_folder "conflict" && install_from_summary "conflict"
wait_for "File conflict" "conflict: the question"
screen | grep -qF "4. Replace all such files" || fail "conflict: the four answers are not offered"
keys 4
finish_page "conflict"
cmp -s "$app/program.txt" "$project/data/Core/program.txt" || fail "conflict: program.txt kept"
cmp -s "$app/settings.txt" "$project/data/Core/settings.txt" || fail "conflict: settings.txt kept"

# --- Cancelled during the installation (at the conflict question): rolled back.
new_machine conflict-cancel
mkdir -p "$app"
echo "newer program" >"$app/program.txt"
echo "newer settings" >"$app/settings.txt"
start_setup "$work/plain/setup"
through_language "rollback" && through_welcome "rollback" && through_licence "rollback"
through_features "rollback" && through_folder "rollback" && install_from_summary "rollback"
wait_for "File conflict" "rollback: the question" && keys Escape
wait_for "Do you want to cancel" "rollback: the cancel question" && keys y
wait_for "The installation did not complete." "rollback: the finish page" && keys Enter
expect_end 255 "rollback"
[ "$(cat "$app/program.txt")" = "newer program" ] || fail "rollback: program.txt changed"
[ "$(cat "$app/settings.txt")" = "newer settings" ] || fail "rollback: settings.txt changed"
[ -e "$app/docs" ] && fail "rollback: the documentation stayed installed"

# --- The window grows: the page is drawn again for the new size.
new_machine resize
start_setup "$work/plain/setup"
wait_for "Choose the language" "resize"
tmx resize-window -t tui -x 100 -y 30
deadline=$((SECONDS + wait_limit))
buttons_row() { screen | sed -n 29p | sed 's/ *$//'; }
until [ "$(buttons_row)" = " [>Next<]  [ Cancel ]" ] || [ "$SECONDS" -ge "$deadline" ]; do
  sleep 0.1
done
[ "$(buttons_row)" = " [>Next<]  [ Cancel ]" ] ||
  fail "resize: the buttons are not on the new last lines:"$'\n'"$(screen)"
keys Escape && wait_for "Do you want to cancel" "resize" && keys y
expect_end 255 "resize"

# --- Without a terminal the plug-in shows nothing and waits for nothing.
new_machine no-terminal
timeout 120 "$work/plain/setup" </dev/null >"$work/no-terminal.out" 2>"$work/no-terminal.err"
status=$?
[ "$status" -eq 0 ] || fail "no terminal: status $status ($(cat "$work/no-terminal.err"))"
[ -s "$work/no-terminal.out" ] && fail "no terminal: the plug-in wrote: $(cat "$work/no-terminal.out")"
grep -q $'\x1b' "$work/no-terminal.err" && fail "no terminal: escape sequences on stderr"
[ -f "$app/program.txt" ] || fail "no terminal: the installation did not run"

finish "terminal UI"

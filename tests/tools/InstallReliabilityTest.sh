#!/usr/bin/env bash
# Installations of the sample application that fail, or are killed, leave the machine as it was:
# - install, then uninstall, gives back the machine folder (files and registry) of before;
# - a run that fails at any step (a plug-in aborting at each step, a registry write that fails, a
#   program run whose exit code is checked and fails, a missing .xop) is rolled back completely;
# - a run killed (as by kill -9) inside the file, registry and INI steps leaves registry and INI
#   files that read, a later run and the uninstaller still work, and the temporary folders of the
#   killed runs do not pile up.
# Usage: InstallReliabilityTest.sh TESSALY PACKAGED-ENGINE PLUGIN-DIR SAMPLE-PROJECT
#   PACKAGED-ENGINE  the size-optimised engine that packages are appended to
#   PLUGIN-DIR       the folder of the test plug-ins (failure.dll)
tessaly=$1 packaged=$2 plugins=$3 sample=$4
source "$(dirname "$0")/CommandTestSupport.sh"

export WINEPREFIX="$work/machine"
export TESSALY_MSGBOX_LOG="$work/boxes.jsonl"
export SOURCE_DATE_EPOCH=1700000000
unset TESSALY_MSGBOX_ANSWERS
app_id=TessalyHello

# The machine's Z: drive leads to a decoy root in the work folder: the folder of the setup programs
# (at its host path) and the two host programs the runs start.
files=$work/files
decoy=$work/decoy-root
mkdir -p "$files"
"$tessaly" machine init >/dev/null || fail "machine init"
# A fresh machine has the key of the uninstall entries, as Windows has; the uninstaller removes
# only the application's entry in it.
"$tessaly" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' >/dev/null ||
  fail "the fresh machine has no key for the uninstall entries"
point_z_into "$decoy" "$files"
mkdir -p "$decoy/bin"
ln -s "$(command -v sh)" "$decoy/bin/sh"
ln -s "$(command -v false)" "$decoy/bin/false"
temp=$(find "$WINEPREFIX/drive_c/users" -maxdepth 2 -iname temp -type d | head -n 1)
[ -n "$temp" ] || fail "the machine has no temporary folder"
strip -o "$work/stub" "$packaged" || fail "cannot strip the packaged engine"

# --- The machine as text (machine_snapshot).
snapshot() { machine_snapshot "$1"; }
# A machine that is not as it was is put back from the copy of the fresh one (made below), so that
# each case is judged on its own.
same_as() {  # description, snapshot to compare with
  snapshot "$work/now"
  if ! diff "$2" "$work/now" >"$work/difference"; then
    fail "$1: the machine changed: $(head -c 3000 "$work/difference")"
    rm -rf "$WINEPREFIX" && cp -a "$work/pristine" "$WINEPREFIX"
    return 1
  fi
}

# --- Projects: the sample with the failure plug-in in its main package, variables and items added.
# Each run is packed on its own, so that each case's variables are part of its project.
make_project() {  # name; then: the variables, the registry items, the program runs to add (XML)
  local name=$1 variables=${2:-} registry=${3:-} runapps=${4:-}
  local project=$work/projects/$name
  mkdir -p "$work/projects" && rm -rf "$project" && cp -r "$sample" "$project"
  mkdir -p "$project/presetup/plugins/0"
  cp "$plugins/failure.dll" "$project/presetup/plugins/0/"
  printf '<?xml version="1.0"?>\n<xo2project><plugins><plugin id="Failure"/></plugins></xo2project>\n' \
    >"$project/db.xml"
  variables="<var name=\"PluginLog\" value=\"$work/plugins.log\"/>$variables"
  # The additions go at the end of their lists, so that a failing item comes after changes of the
  # same step that rollback must take back.
  V=$variables R=$registry A=$runapps perl -0pi -e \
    's/<variables>/<variables>$ENV{V}/; s/<\/registry>/$ENV{R}<\/registry>/; s/<\/runapps>/$ENV{A}<\/runapps>/' \
    "$project/main.xml"
  rm -rf "$files/$name"
  "$tessaly" pack "$project" --stub "$work/stub" --output "$files/$name" >"$work/pack.log" 2>&1 ||
    fail "$name: pack failed: $(cat "$work/pack.log")"
}
setup() {  # name, then arguments: runs a packed setup program; its status in $status
  local name=$1
  shift
  : >"$TESSALY_MSGBOX_LOG"
  "$files/$name/setup" "$@" </dev/null >"$work/out" 2>"$work/err"
  status=$?
}
uninstall() {
  "$tessaly" uninstall "$app_id" --silent </dev/null >"$work/out" 2>"$work/err"
  status=$?
}

# A run of the plain sample, on a copy of the fresh machine that then takes its place again.
snapshot "$work/before"
cp -a "$WINEPREFIX" "$work/pristine"
make_project plain
setup plain /s
[ "$status" -eq 0 ] || fail "the sample does not install: status $status: $(cat "$TESSALY_MSGBOX_LOG" "$work/out")"
grep -q "Hello: installed in" "$work/out" || fail "the sample's greeting did not run"
"$tessaly" reg query 'HKLM\Software\Tessaly Samples\Hello' /v Version >/dev/null 2>&1 ||
  fail "the installed sample has no registry key"
rm -rf "$WINEPREFIX" && cp -a "$work/pristine" "$WINEPREFIX"
same_as "the fresh machine, put back" "$work/before"

# --- Runs that fail: each case differs from the sample only by its variables and added items.
# name | variables | registry items | program runs | the message box it ends with (when it shows one)
fail_cases=(
  "abort-files|<var name=\"FailAtStep\" value=\"0\"/>||"
  "abort-registry|<var name=\"FailAtStep\" value=\"1\"/>||"
  "abort-ini|<var name=\"FailAtStep\" value=\"2\"/>||"
  "abort-shortcuts|<var name=\"FailAtStep\" value=\"3\"/>||"
  "abort-servers|<var name=\"FailAtStep\" value=\"4\"/>||"
  "abort-fonts|<var name=\"FailAtStep\" value=\"5\"/>||"
  "abort-runs-before|<var name=\"FailAtStep\" value=\"6\"/>||"
  "abort-runs-after|<var name=\"FailAtStep\" value=\"6\"/><var name=\"FailAtGroup\" value=\"2\"/>||"
  "registry-write-fails||<reg key=\"HKU\\S-1-5-21-0-0-0-1999\\Software\\Nowhere\" param=\"Value\" value=\"1\"/>||Error changing registry data."
  "checked-exit-code||<reg key=\"HKLM\\Software\\Tessaly Samples\\Hello\" param=\"Extra\" value=\"1\"/>|<runapp cmdline=\"Z:\\bin\\false\" flags=\"check_exitcode\"/>"
  "missing-program||<reg key=\"HKLM\\Software\\Tessaly Samples\\Hello\" param=\"Extra\" value=\"1\"/>|<runapp cmdline=\"C:\\nowhere\\missing.exe\" flags=\"check_exitcode\"/>"
  "missing-xop||||was not found on your computer. Setup is unable to proceed."
)
for entry in "${fail_cases[@]}"; do
  IFS='|' read -r name variables registry runapps box <<<"$entry"
  make_project "$name" "$variables" "$registry" "$runapps"
  [ "$name" = missing-xop ] && rm "$files/$name/Extras.xop"
  : >"$work/plugins.log"
  setup "$name" /s
  [ "$status" -eq 255 ] || fail "$name: status $status, expected 255 ($(cat "$work/out"))"
  [ -z "$box" ] || grep -qF "$box" "$TESSALY_MSGBOX_LOG" ||
    fail "$name: no box \"$box\": $(cat "$TESSALY_MSGBOX_LOG")"
  case "$name" in
    abort-*) grep -q "Failure aborts" "$work/plugins.log" || fail "$name: the plug-in never aborted" ;;
    checked-exit-code | missing-program)
      grep -q "Hello: installed in" "$work/out" || fail "$name: the run did not get to its programs" ;;
  esac
  same_as "$name" "$work/before" || echo "($name: $(tr '\n' ' ' <"$work/out"))" >&2
done

# --- A cabinet of a set cut short or missing: the run fails, names the cabinet, and leaves the
# machine as it was, a file of the user's that the run was replacing included. Two files span the
# set (whose first volume holds the engine as well), so that a file is being written when the data
# end.
make_project volumes
project=$work/projects/volumes
head -c 600000 /dev/urandom >"$project/data/Program/f1.bin"
head -c 1200000 /dev/urandom >"$project/data/Program/f2.bin"
perl -0pi -e 's|(<file src="hello.txt")|<file src="f1.bin" dst="%InstallPath%\\f1.bin"/><file src="f2.bin" dst="%InstallPath%\\f2.bin"/>$1|' \
  "$project/main.xml"
rm -rf "$files/volumes"
# The first volume holds the engine, the presetup files and the start of f1, whatever this build's
# engine weighs; the set carries no uninstaller (its runs never get as far as registering).
volume_size=$(($(stat -c %s "$work/stub") + 800000))
"$tessaly" pack "$project" --stub "$work/stub" --output "$files/volumes" --volume-size "$volume_size" \
  --no-uninstaller --no-resume-program >"$work/pack.log" 2>&1 ||
  fail "volumes: pack failed: $(cat "$work/pack.log")"
[ -f "$files/volumes/setup-2.cab" ] || fail "volumes: no second cabinet: $(ls "$files/volumes")"
cp "$files/volumes/setup-2.cab" "$work/setup-2.cab"
user_file=$(find "$WINEPREFIX/drive_c" -maxdepth 1 -iname 'program files' -type d | head -n 1)/Hello/f2.bin
mkdir -p "$(dirname "$user_file")" && echo "the user's older f2.bin" >"$user_file"
touch -d '2001-01-01' "$user_file"
snapshot "$work/before-volumes"
for cut in 20 60 95 missing; do
  cp "$work/setup-2.cab" "$files/volumes/setup-2.cab"
  if [ "$cut" = missing ]; then
    rm "$files/volumes/setup-2.cab"
    box='was not found on your computer.'
  else
    truncate -s $(($(stat -c %s "$work/setup-2.cab") * cut / 100)) "$files/volumes/setup-2.cab"
    box='has been corrupted, installation impossible.'
  fi
  setup volumes /s
  [ "$status" -eq 255 ] || fail "volumes, setup-2.cab $cut: status $status, expected 255"
  grep -F "$box" "$TESSALY_MSGBOX_LOG" | grep -qF 'setup-2.cab' ||
    fail "volumes, setup-2.cab $cut: no box naming the cabinet: $(cat "$TESSALY_MSGBOX_LOG" "$work/err")"
  same_as "volumes, setup-2.cab $cut" "$work/before-volumes"
done
rm -rf "$WINEPREFIX" && cp -a "$work/pristine" "$WINEPREFIX"

# The same failure over and over leaves nothing in the temporary folder either.
for attempt in 1 2 3; do setup abort-ini /s; done
[ -z "$(ls -A "$temp")" ] || fail "repeated failures left in the temporary folder: $(ls -A "$temp")"

# --- Install, then uninstall: the machine as it was, twice over (the second round shows that the
# first one left nothing in the way).
for round in 1 2; do
  setup plain /s
  [ "$status" -eq 0 ] || fail "install round $round: status $status: $(cat "$work/out")"
  uninstall
  [ "$status" -eq 0 ] || fail "uninstall round $round: status $status: $(cat "$work/err")"
  same_as "install and uninstall, round $round" "$work/before"
done

# --- Two runs of the application at once: each works in a folder of its own (started in the same
# hundredth of a second, both find the same free name for it), the second waits for the first, both
# succeed, and one uninstall gives back the machine of before. This part runs in the test
# "tessaly_two_runs_at_once".
if [ "${TESSALY_TEST_TWO_RUNS:-0}" = 1 ]; then
  "$files/plain/setup" /s </dev/null >"$work/out1" 2>&1 &
  first=$!
  "$files/plain/setup" /s </dev/null >"$work/out2" 2>&1
  second=$?
  wait "$first"
  first=$?
  [ "$first" -eq 0 ] && [ "$second" -eq 0 ] ||
    fail "two runs at once: status $first and $second: $(cat "$work/out1" "$work/out2")"
  uninstall
  [ "$status" -eq 0 ] || fail "two runs at once: the uninstall failed: $(cat "$work/err")"
  same_as "two runs at once, then the uninstall" "$work/before"
  # The first run is killed while the second waits for it. The second puts the killed run back as
  # soon as it holds the application, before its own changes: put back later, by whatever run comes
  # next, the killed run's journal would take the second run's uninstall log with it.
  printf '#!/bin/sh\necho $$ >"%s/held"\nexec sleep 60\n' "$work" >"$decoy/bin/hold"
  chmod +x "$decoy/bin/hold"
  make_project held "" "" '<runapp cmdline="Z:\bin\hold" whenstart="before_install"/>'
  rm -f "$work/held" "$files/second.log"
  "$files/held/setup" /s </dev/null >"$work/out1" 2>&1 &
  first=$!
  for _ in $(seq 600); do [ -s "$work/held" ] && break; sleep 0.1; done
  [ -s "$work/held" ] || fail "killed while another waits: the first run never held the application"
  "$files/plain/setup" /s "/log:$files/second.log" </dev/null >"$work/out2" 2>&1 &
  second=$!
  for _ in $(seq 600); do grep -q 'waiting for another installation' "$files/second.log" 2>/dev/null && break; sleep 0.1; done
  grep -q 'waiting for another installation' "$files/second.log" ||
    fail "killed while another waits: the second run did not wait: $(cat "$files/second.log")"
  kill -KILL "$first"
  kill "$(cat "$work/held")"
  wait "$first"
  wait "$second"
  second=$?
  [ "$second" -eq 0 ] || fail "killed while another waits: the second run: status $second: $(cat "$work/out2")"
  setup abort-runs-before /s
  [ "$status" -eq 255 ] || fail "killed while another waits: the failing run after it: status $status"
  uninstall
  [ "$status" -eq 0 ] || fail "killed while another waits: the uninstall failed: $(cat "$work/err")"
  same_as "a run killed while another waited, then the uninstall" "$work/before"
  [ -z "$(ls -A "$temp")" ] || fail "killed while another waits: folders left: $(ls -A "$temp")"
  # The same hundredth of a second for both, the first slow to make the folder of the name both
  # found free: each must work in a folder it made itself (each writes its unpacker library there,
  # and one would run the code the other is rewriting).
  if [ -n "${TESSALY_TEST_SAME_HUNDREDTH:-}" ]; then
    clock=$(($(date +%s) + 100000))
    folders=$work/work-folders
    : >"$folders"
    TESSALY_TEST_CLOCK=$clock TESSALY_TEST_FOLDER_DELAY_MS=400 TESSALY_TEST_FOLDER_LOG=$folders \
      LD_PRELOAD=$TESSALY_TEST_SAME_HUNDREDTH "$files/plain/setup" /s </dev/null >"$work/out1" 2>&1 &
    first=$!
    sleep 0.1
    TESSALY_TEST_CLOCK=$clock TESSALY_TEST_FOLDER_LOG=$folders \
      LD_PRELOAD=$TESSALY_TEST_SAME_HUNDREDTH "$files/plain/setup" /s </dev/null >"$work/out2" 2>&1
    second=$?
    wait "$first"
    first=$?
    [ "$first" -eq 0 ] && [ "$second" -eq 0 ] ||
      fail "two runs in the same hundredth: status $first and $second: $(cat "$work/out1" "$work/out2")"
    # Each run works in a folder it made: one that another run made first is no one's own.
    made=$(awk '$NF == "made" { print $1 }' "$folders" | sort -u | wc -l)
    [ "$made" -eq 2 ] ||
      fail "two runs in the same hundredth: not a work folder of its own each: $(cat "$folders")"
    uninstall
    [ "$status" -eq 0 ] || fail "two runs in the same hundredth: the uninstall failed: $(cat "$work/err")"
    same_as "two runs in the same hundredth, then the uninstall" "$work/before"
  fi
fi

# --- A forged uninstall log: a line that names a file outside the installation makes the uninstaller
# refuse the whole log; nothing is removed. The log as the installation wrote it still uninstalls.
{
  mkdir -p "$decoy/home/user" && echo keep >"$decoy/home/user/important.txt"
  setup plain /s
  [ "$status" -eq 0 ] || fail "forged log: the install failed: status $status"
  log=$(find "$WINEPREFIX/drive_c" -iname install.log -path '*Hello*' | head -n 1)
  [ -n "$log" ] || fail "forged log: the installation has no install.log"
  cp "$log" "$work/install.log"
  perl -pi -e 's/^\[CopyFiles\]\r?\n/$&Z:\\home\\user\\important.txt=\r\n/' "$log"
  grep -q 'important.txt' "$log" || fail "forged log: the line was not planted"
  uninstall
  [ "$status" -ne 0 ] || fail "forged log: the uninstall reported success"
  [ -f "$decoy/home/user/important.txt" ] || fail "forged log: the uninstaller deleted a file outside the machine"
  "$tessaly" reg query 'HKLM\Software\Tessaly Samples\Hello' >/dev/null 2>&1 ||
    fail "forged log: the refused uninstall removed the application's key"
  cp "$work/install.log" "$log"
  uninstall
  [ "$status" -eq 0 ] || fail "forged log: the honest log does not uninstall: $(cat "$work/err")"
  rm -rf "$decoy/home"
  same_as "forged log, then the honest uninstall" "$work/before"
}

# --- Runs killed inside the file, registry and INI steps.
reg_files_read() {  # description
  local reg
  for reg in system.reg user.reg userdef.reg; do
    head -n 1 "$WINEPREFIX/$reg" | grep -q '^WINE REGISTRY Version 2' || fail "$1: $reg is damaged"
    ls "$WINEPREFIX"/"$reg".* >/dev/null 2>&1 && fail "$1: a half-written copy of $reg is left: $(ls "$WINEPREFIX")"
  done
  "$tessaly" reg query 'HKLM\Software\Microsoft\Windows NT\CurrentVersion' /v ProductName >/dev/null 2>&1 ||
    fail "$1: the registry does not read"
  local ini
  while IFS= read -r ini; do
    grep -qvE '^(\[[^]]*\]|[^=[]*=.*|;.*|[[:space:]]*)'$'\r''?$' "$ini" &&
      fail "$1: $ini is damaged: $(cat "$ini")"
  done < <(find "$WINEPREFIX/drive_c" -iname '*.ini' -type f)
}
kill_cases=(
  "killed-in-files|<var name=\"KillAtStep\" value=\"0\"/><var name=\"KillAtItem\" value=\"3\"/>"
  "killed-in-registry|<var name=\"KillAtStep\" value=\"1\"/><var name=\"KillAtItem\" value=\"2\"/>"
  "killed-in-ini|<var name=\"KillAtStep\" value=\"2\"/>"
)
# The user has an older hello.bat, which the killed run had replaced (it is the first file). The next
# run, whatever it is (here one that fails before its files), first puts back the killed run's
# changes from its journal: the machine is as before, the user's file included.
hello_bat=$(dirname "$user_file")/hello.bat
for entry in "${kill_cases[@]}"; do
  IFS='|' read -r name variables <<<"$entry"
  make_project "$name" "$variables"
  mkdir -p "$(dirname "$hello_bat")" && echo "the user's older hello.bat" >"$hello_bat"
  touch -d '2001-01-01' "$hello_bat" "$(dirname "$hello_bat")"
  snapshot "$work/before-kill"
  : >"$work/plugins.log"
  setup "$name" /s
  [ "$status" -eq 137 ] || fail "$name: status $status, expected 137 (killed)"
  grep -q "Failure kills" "$work/plugins.log" || fail "$name: the plug-in never killed the run"
  reg_files_read "$name"
  grep -q "the user's older" "$hello_bat" 2>/dev/null && fail "$name: the killed run had not replaced hello.bat"
  setup abort-runs-before /s
  [ "$status" -eq 255 ] || fail "$name: the failing run after it: status $status"
  same_as "$name, then a run" "$work/before-kill"
  rm -f "$hello_bat"
  # A later run, and the uninstaller after it, still work.
  setup plain /s
  [ "$status" -eq 0 ] || fail "$name: the next run failed: status $status: $(cat "$work/out")"
  reg_files_read "$name, the next run"
  uninstall
  [ "$status" -eq 0 ] || fail "$name: the uninstall failed: status $status: $(cat "$work/err")"
  # Files the killed run had put in place were there before the next run, so that run did not
  # install them and the uninstall leaves them; the application's registrations are gone.
  "$tessaly" reg query 'HKLM\Software\Tessaly Samples\Hello' >/dev/null 2>&1 &&
    fail "$name: the uninstall left the application's registry key"
  "$tessaly" list >"$work/out" 2>&1
  grep -q "$app_id" "$work/out" && fail "$name: the application is still listed after the uninstall"
  reg_files_read "$name, the uninstall"
  rm -rf "$WINEPREFIX" && cp -a "$work/pristine" "$WINEPREFIX"
done

# Killed runs cannot clean up after themselves; each next run removes what they left, so that only
# the last killed run's work folder is there, and none after a run that ends.
for attempt in 1 2 3 4 5; do setup killed-in-files /s; done
[ "$(find "$temp" -mindepth 1 -maxdepth 1 | wc -l)" -eq 1 ] ||
  fail "5 killed runs left other than one work folder: $(ls -A "$temp")"
setup plain /s
[ "$status" -eq 0 ] || fail "the run after 5 killed ones failed: status $status"
[ -z "$(ls -A "$temp")" ] || fail "the folders of killed runs are still there: $(ls -A "$temp")"

finish "installation reliability"

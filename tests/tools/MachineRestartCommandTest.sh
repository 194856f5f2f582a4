#!/usr/bin/env bash
# The toolbox's "machine restart" command: pending renames and RunOnce entries performed once, what
# the programs write to the registry kept, failures reported without stopping the rest, exit codes.
# Usage: MachineRestartCommandTest.sh PATH-TO-TESSALY
tessaly=$(realpath "$1")  # the programs run at the restart start in another folder
source "$(dirname "$0")/CommandTestSupport.sh"
export WINEPREFIX="$work/machine"
unset TESSALY_MSGBOX_ANSWERS TESSALY_MSGBOX_LOG
runonce='HKCU\Software\Microsoft\Windows\CurrentVersion\RunOnce'
session='HKLM\System\CurrentControlSet\Control\Session Manager'

expect_out() { grep -qF -- "$1" "$work/out" || fail "stdout lacks '$1': $(cat "$work/out")"; }
expect_err() { grep -qF -- "$1" "$work/err" || fail "stderr lacks '$1': $(cat "$work/err")"; }
reg() { "$tessaly" reg "$@" >/dev/null 2>&1; }
script() {  # name, body: a host shell script at C:\bin\NAME
  printf '#!/bin/sh\n%s\n' "$2" >"$WINEPREFIX/drive_c/bin/$1"
  chmod +x "$WINEPREFIX/drive_c/bin/$1"
}

# Usage and a machine that is not there: nothing is created.
expect_status 0 "machine --help" "$tessaly" machine --help
expect_out "tessaly machine restart [FOLDER] [--dry-run]"
expect_status 2 "unknown option" "$tessaly" machine restart --limited-user
expect_status 2 "two folders" "$tessaly" machine restart "$work/a" "$work/b"
expect_status 1 "no machine" "$tessaly" machine restart
expect_err "there is no machine in $WINEPREFIX"
[ -e "$WINEPREFIX" ] && fail "restart created a machine"

expect_status 0 "machine init" "$tessaly" machine init
# Z: leads to a decoy root of this test, never to the host's root: the programs of the restart
# need nothing of the host through it.
point_z_into "$work/decoy-root"
expect_status 0 "nothing to do" "$tessaly" machine restart
expect_out "Nothing waited for the restart."
mkdir -p "$WINEPREFIX/drive_c/bin"

# A program run at the restart writes the registry, and adds an entry for the next restart; the
# entry after it is still removed, and the new one waits.
script first.sh "\"$tessaly\" reg add 'HKCU\\Software\\Demo' /v Written /d yes /f >/dev/null
\"$tessaly\" reg add '$runonce' /v 3next /d 'C:\\bin\\mark.sh next' /f >/dev/null
echo first >>'$work/ran'"
script mark.sh "echo \"\$1\" >>'$work/ran'"
reg add "$runonce" /v 1first /d 'C:\bin\first.sh' /f
reg add "$runonce" /v 2second /d 'C:\bin\mark.sh second' /f
echo data >"$WINEPREFIX/drive_c/a.txt"
reg add "$session" /v PendingFileRenameOperations /t REG_MULTI_SZ \
  /d '\??\C:\missing.txt\0\??\C:\b.txt\0\??\C:\a.txt\0\??\C:\b.txt\0' /f

expect_status 0 "dry run" "$tessaly" machine restart --dry-run
expect_out 'Would rename C:\missing.txt to C:\b.txt'
[ -e "$work/ran" ] && fail "the dry run ran a program"

expect_status 1 "restart" "$tessaly" machine restart
expect_err 'Cannot rename C:\missing.txt to C:\b.txt: C:\missing.txt does not exist'
expect_out 'Renamed C:\a.txt to C:\b.txt'
expect_out 'RunOnce "2second" ended with exit code 0'
[ "$(cat "$work/ran")" = "$(printf 'first\nsecond')" ] || fail "programs run: $(cat "$work/ran")"
[ "$(cat "$WINEPREFIX/drive_c/b.txt")" = data ] || fail "b.txt was not renamed"
"$tessaly" reg query 'HKCU\Software\Demo' /v Written >"$work/out" 2>&1 || fail "the program's value was lost"
"$tessaly" reg query "$runonce" >"$work/out" 2>&1
grep -q 1first "$work/out" && fail "1first was not removed"
grep -q 2second "$work/out" && fail "2second was not removed"
grep -q 3next "$work/out" || fail "the entry for the next restart was lost"
"$tessaly" reg query "$session" /v PendingFileRenameOperations >/dev/null 2>&1 && fail "renames left"

expect_status 0 "second restart" "$tessaly" machine restart
[ "$(cat "$work/ran")" = "$(printf 'first\nsecond\nnext')" ] || fail "second run: $(cat "$work/ran")"

finish "machine restart command"

#!/usr/bin/env bash
# The restart program: it shows the message without waiting for anyone, starts the engine on the
# saved folder through the machine's paths, and passes the engine's exit status on.
# Usage: ResumeProgramTest.sh PATH-TO-TESSALY-RESUME PATH-TO-TESSALY
resume=$(realpath "$1")
tessaly=$(realpath "$2")
source "$(dirname "$0")/CommandTestSupport.sh"
export WINEPREFIX="$work/machine"
"$tessaly" machine init >/dev/null 2>&1 || fail "machine init"
# Z: leads to a decoy root, never to the host's root; its one folder "machine" is the machine.
point_z_into "$work/decoy-root"
ln -s "$WINEPREFIX" "$work/decoy-root/machine"
mkdir -p "$WINEPREFIX/drive_c/bin"
# A stand-in engine: records its arguments and ends with the status it is told.
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s/engine.args"\nexit "$(cat "%s/engine.status")"\n' \
  "$work" "$work" >"$WINEPREFIX/drive_c/bin/engine"
chmod +x "$WINEPREFIX/drive_c/bin/engine"

expect_err() { grep -qF -- "$1" "$work/err" || fail "stderr lacks '$1': $(cat "$work/err")"; }

expect_status 0 "--help" "$resume" --help
grep -q "Usage: tessaly-resume ENGINE /resume:FOLDER" "$work/out" || fail "--help shows no usage"
expect_status 2 "no arguments" "$resume"
expect_status 2 "no folder" "$resume" 'C:\bin\engine' "message" "title"
expect_status 2 "empty folder" "$resume" 'C:\bin\engine' '/resume:'
expect_status 2 "too many texts" "$resume" 'C:\bin\engine' '/resume:C:\t' a b c
expect_status 3 "missing engine" "$resume" 'C:\bin\none' '/resume:C:\t' "message" "title"
expect_err 'cannot start the installer engine C:\bin\none'
[ -e "$work/engine.args" ] && fail "an engine ran for wrong arguments"

# As RunOnce runs it: the engine on the folder with the saved state's digest, the message shown
# under the title, its status.
echo 7 >"$work/engine.status"
expect_status 7 "engine's status" "$resume" 'C:\bin\engine' '/resume:C:\windows\temp\ABC' \
  'Setup continues with C:\bin\engine.' 'Demo App' '/statedigest:0A1B'
[ "$(cat "$work/engine.args")" = $'/resume:C:\\windows\\temp\\ABC\n/statedigest:0A1B' ] ||
  fail "engine arguments: $(cat "$work/engine.args")"
expect_err 'Demo App: Setup continues with C:\bin\engine.'

# A host path for the engine (the host's root is Z:, which leads to the decoy here), the
# switch in another case and place, no texts.
echo 0 >"$work/engine.status"
rm -f "$work/engine.args"
expect_status 0 "host path" "$resume" '-RESUME:C:\t' /machine/drive_c/bin/engine
[ "$(cat "$work/engine.args")" = '/resume:C:\t' ] || fail "host path: $(cat "$work/engine.args")"

finish "ResumeProgramTest"

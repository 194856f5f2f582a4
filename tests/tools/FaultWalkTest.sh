#!/usr/bin/env bash
# Every point of an installation and of its uninstallation where the disk can fail or the process can
# die, one after the other: the run is started again and again with the N-th write, rename, flush or
# registry save failing (TESSALY_FAULT), or with the process killed at the N-th write or in the
# middle of the N-th file it unpacks, for N = 1, 2, ... until a run no longer reaches N. After each
# fault the machine is as it was before the run, or the next run (or uninstall) brings it there; and
# a run that reports success has really installed (or removed) everything.
# A run that reports success with an error message (a shortcut that could not be written is shown
# and passed over, as the shortcut step does) is counted apart and listed.
# Usage: FaultWalkTest.sh TESSALY PACKAGED-ENGINE PLUGIN-DIR SAMPLE-PROJECT [STRIDE]
#   STRIDE  walk only every STRIDE-th of the installation's many write points (default 1: every
#           point); the uninstallation's few are all walked
tessaly=$1 packaged=$2 plugins=$3 sample=$4 stride=${5:-1}
source "$(dirname "$0")/CommandTestSupport.sh"

export WINEPREFIX="$work/machine"
export TESSALY_MSGBOX_LOG="$work/boxes.jsonl"
export SOURCE_DATE_EPOCH=1700000000
unset TESSALY_MSGBOX_ANSWERS TESSALY_FAULT
app_id=TessalyHello

files=$work/files
mkdir -p "$files"
"$tessaly" machine init >/dev/null || fail "machine init"
point_z_into "$work/decoy-root" "$files"
mkdir -p "$work/decoy-root/bin"
ln -s "$(command -v sh)" "$work/decoy-root/bin/sh"
strip -o "$work/stub" "$packaged" || fail "cannot strip the packaged engine"

# The machine as text (machine_snapshot); shell links hold the moment they were made.
snapshot() { machine_snapshot "$1" --no-link-bytes; }
is_as() {  # snapshot to compare with
  snapshot "$work/now" && cmp -s "$1" "$work/now"
}
machine_from() {  # saved machine folder
  rm -rf "$WINEPREFIX" && cp -a "$1" "$WINEPREFIX"
}

# The sample, and a run of it that fails before its files (a plug-in aborts the programs that run
# before the installation): the "next run" after a fault, which changes nothing of its own.
pack() {  # name, variables (XML) for the failure plug-in; none: the plain sample
  local project=$work/projects/$1
  mkdir -p "$work/projects" && cp -r "$sample" "$project"
  if [ -n "${2:-}" ]; then
    mkdir -p "$project/presetup/plugins/0" && cp "$plugins/failure.dll" "$project/presetup/plugins/0/"
    printf '<?xml version="1.0"?>\n<xo2project><plugins><plugin id="Failure"/></plugins></xo2project>\n' \
      >"$project/db.xml"
    V=$2 perl -0pi -e 's/<variables>/<variables>$ENV{V}/' "$project/main.xml"
  fi
  "$tessaly" pack "$project" --stub "$work/stub" --output "$files/$1" >"$work/pack.log" 2>&1 ||
    fail "$1: pack failed: $(cat "$work/pack.log")"
}
pack plain
pack next '<var name="FailAtStep" value="6"/>'
setup() {  # name: status in $status, the standard error in $work/err
  : >"$TESSALY_MSGBOX_LOG"
  "$files/$1/setup" /s </dev/null >"$work/out" 2>"$work/err"
  status=$?
}
uninstall() {
  : >"$TESSALY_MSGBOX_LOG"
  "$tessaly" uninstall "$app_id" --silent </dev/null >"$work/out" 2>"$work/err"
  status=$?
}
injected() { grep -q '^tessaly: injected fault' "$work/err"; }
# A run killed after its work was complete reported nothing, and left that work whole once the
# machine is opened again (which removes what the killed process was writing).
killed_when_done() {  # snapshot of the work done
  [ "$status" -eq 137 ] && "$tessaly" list >/dev/null 2>&1 && is_as "$1"
}

# The user has an older hello.bat, which the installation replaces; its backup must come back.
program_files=$(find "$WINEPREFIX/drive_c" -maxdepth 1 -iname 'program files' -type d | head -n 1)
mkdir -p "$program_files/Hello" && echo "the user's hello.bat" >"$program_files/Hello/hello.bat"
touch -d '2001-01-01' "$program_files/Hello/hello.bat"
snapshot "$work/before"
cp -a "$WINEPREFIX" "$work/machine-before"
setup plain
[ "$status" -eq 0 ] || fail "the sample does not install: status $status: $(cat "$work/err")"
snapshot "$work/installed"
cp -a "$WINEPREFIX" "$work/machine-installed"
uninstall
[ "$status" -eq 0 ] || fail "the sample does not uninstall: status $status: $(cat "$work/err")"
snapshot "$work/removed"
[ "$failures" -eq 0 ] || finish "fault walk"

points=0 shown=0
# The number of the next point to walk: every one, but only every STRIDE-th write of an installation.
next_point() {  # kind, point, stride
  case $1 in write | killwrite) echo $(($2 + $3)) ;; *) echo $(($2 + 1)) ;; esac
}
# A success that is not the whole installation (or removal) counts only when a message said so.
partial_success() {  # description, snapshot expected
  if [ -s "$TESSALY_MSGBOX_LOG" ] || grep -qv '^tessaly: injected fault' "$work/err"; then
    shown=$((shown + 1))
    echo "$1: success with a message: $(cat "$TESSALY_MSGBOX_LOG" "$work/err" | tr '\n' ' ' | head -c 300)" >&2
  else
    fail "$1: success reported, but the machine differs: $(diff "$2" "$work/now" | head -c 1500)"
  fi
}
# What a walk runs and what puts the machine right after a fault: the installation from the machine
# before it, after which the next run (one that changes nothing of its own) leaves the machine as it
# was; or the uninstallation from the installed machine, which the next uninstall finishes.
run_install() { setup plain; }
run_uninstall() { uninstall; }
recover_install() {
  setup next
  is_as "$work/before" && return
  why="the next run leaves the machine changed: $(diff "$work/before" "$work/now" | head -c 1500)"
  return 1
}
recover_uninstall() {
  uninstall
  [ "$status" -eq 0 ] && is_as "$work/removed" && return
  why="the next uninstall (status $status) does not finish it: $(diff "$work/removed" "$work/now" | head -c 1500)"
  return 1
}
# Walks one fault kind over the installation or the uninstallation (every uninstall point: each kind
# has only a few).
walk() {  # install | uninstall, kind
  local what=$1 kind=$2 n=1 start done untouched step faulted
  if [ "$what" = install ]; then
    start=$work/machine-before done=$work/installed untouched=$work/before step=$stride
  else
    start=$work/machine-installed done=$work/removed untouched=$work/installed step=1
  fi
  while :; do
    machine_from "$start"
    TESSALY_FAULT=$kind:$n "run_$what"
    if ! injected; then
      [ "$status" -eq 0 ] && is_as "$done" ||
        fail "$what without $kind:$n (past the last point): status $status, or not done"
      break
    fi
    points=$((points + 1))
    if [ "$status" -eq 0 ]; then
      is_as "$done" || partial_success "$what, $kind:$n" "$done"
    elif ! is_as "$untouched" && ! killed_when_done "$done"; then
      faulted=$status
      "recover_$what" || fail "$what, $kind:$n (status $faulted): $why"
    fi
    n=$(next_point "$kind" "$n" "$step")
  done
  echo "$what, $kind: up to point $((n - 1))" >&2
}

for kind in kill write rename sync regsave killwrite; do walk install "$kind"; done
for kind in write rename sync regsave killwrite; do walk uninstall "$kind"; done
echo "fault walk: $points points walked, $shown of them successes with a message" >&2
[ "$points" -gt 0 ] || fail "no fault point was reached"
finish "fault walk ($points points)"

#!/usr/bin/env bash
# The setup program as a user starts it: failures end with a message box, exit status 255, and
# nothing left behind in the machine's temporary folder.
# Usage: SetupProgramTest.sh PATH-TO-TESSALY-SETUP PATH-TO-TESSALY
setup=$1 tessaly=$2
source "$(dirname "$0")/CommandTestSupport.sh"

export WINEPREFIX="$work/machine"
export TESSALY_MSGBOX_LOG="$work/boxes.jsonl"
unset TESSALY_MSGBOX_ANSWERS

run() {  # expected status, description, arguments...
  local expected=$1 description=$2
  shift 2
  : >"$TESSALY_MSGBOX_LOG"
  "$setup" "$@" </dev/null >"$work/out" 2>"$work/err"
  local status=$?
  [ "$status" -eq "$expected" ] || fail "$description: status $status, expected $expected"
}
# The switch a resume command carries with the folder: the digest of the state saved there (HAVAL-256
# of each file's size and bytes, "-" for a missing one), without which the engine follows no state.
digest_of() {  # host folder
  local framed="" file
  for file in MainDB InstallActions; do
    if [ -f "$1/$file" ]; then framed+="$(stat -c %s "$1/$file")"$'\n'"$(cat "$1/$file"; printf x)"; framed=${framed%x}
    else framed+=$'-\n'; fi
  done
  echo "/statedigest:$("$tessaly" hash -- "$framed")"
}
box_says() { grep -qF "\"text\":\"$1\"" "$TESSALY_MSGBOX_LOG"; }
temp_folder_empty() {
  local temp
  temp=$(find "$WINEPREFIX/drive_c/users" -maxdepth 2 -iname temp -type d | head -n 1)
  [ -n "$temp" ] && [ -z "$(ls -A "$temp")" ]
}

run 0 "--help" --help
grep -q "Usage: tessaly-setup" "$work/out" || fail "--help prints no usage"

# Without an appended package the run fails cleanly: a box, 255, no temporary folder left.
run 255 "no package"
[ -s "$TESSALY_MSGBOX_LOG" ] || fail "no package: no message box"
temp_folder_empty || fail "no package: the temporary folder is not empty"

# That run made the machine. Its Z: drive, the host's root, leads to a decoy from now on, which
# reaches the work folder alone.
[ -L "$WINEPREFIX/dosdevices/z:" ] || fail "the run made no machine with a Z: drive"
point_z_into "$work/work-decoy" "$work"

# A resume folder whose saved state does not load: the message, the folder removed, 255; both
# spellings. A link inside it is removed as a link, and what it points to stays.
mkdir -p "$work/outside" && echo m >"$work/outside/MARKER"
for form in slash dash; do
  saved="$work/saved $form"
  mkdir -p "$saved/sub" && echo state >"$saved/sub/file"
  echo "<database/>" >"$saved/MainDB"
  ln -s "$work/outside" "$saved/sub/linkdir"
  if [ "$form" = slash ]; then
    run 255 "resume ($form)" "/resume:$saved" "$(digest_of "$saved")"
  else
    run 255 "resume ($form)" "-RESUME:\"$saved\"" "$(digest_of "$saved")"
  fi
  box_says "Cannot resume installation." || fail "resume ($form): no \"Cannot resume installation.\" box"
  [ -e "$saved" ] && fail "resume ($form): the folder was not removed"
done

[ "$(cat "$work/outside/MARKER")" = m ] || fail "a failed resume deleted through a link in its folder"

# An empty folder, as the engine makes it, is removed too.
mkdir "$work/empty"
run 255 "resume of an empty folder" "/resume:$work/empty" "$(digest_of "$work/empty")"
[ -e "$work/empty" ] && fail "resume of an empty folder: the folder was not removed"

# A state that its resume command does not vouch for (no digest, or the digest of another state) is
# not followed: a message, 255, and the folder left as it is.
saved="$work/saved forged"
mkdir -p "$saved" && echo "<database/>" >"$saved/MainDB"
for digest in "" "/statedigest:" "$(digest_of "$work/outside")"; do
  run 255 "resume of a state not vouched for ($digest)" "/resume:$saved" $digest
  grep -qF "is not the one the interrupted installation left" "$TESSALY_MSGBOX_LOG" ||
    fail "resume of a state not vouched for ($digest): no message: $(cat "$TESSALY_MSGBOX_LOG")"
  [ -f "$saved/MainDB" ] || fail "resume of a state not vouched for ($digest): the folder was removed"
done

# Here Z: leads to a decoy that holds nothing but a marker, so that a deletion that ever goes
# through the drive links again fails this test rather than emptying what it reaches.
point_z_into "$work/decoy-root"

# A folder that holds the machine is never deleted, whatever the switch says.
run 255 "resume of the machine's parent" "/resume:$work" "$(digest_of "$work")"
[ -d "$WINEPREFIX/drive_c" ] || fail "resume of the machine's parent deleted the machine"

# Folders that are not the engine's own are refused with the same message and left untouched: the
# user's documents with a link out of them, a link to the machine, the machine's drive links, its
# Windows folder.
mkdir -p "$work/H/Documents" && echo x >"$work/H/Documents/thesis.txt"
ln -s "$work/outside" "$work/H/linkdir"
ln -s "$WINEPREFIX" "$work/L"
echo w >"$WINEPREFIX/drive_c/windows/MARKER"
for folder in "$work/H" "$work/H/linkdir" "$work/L" "$WINEPREFIX/dosdevices" 'C:\windows'; do
  host_folder=$folder
  [ "$folder" = 'C:\windows' ] && host_folder=$WINEPREFIX/drive_c/windows
  run 255 "resume of $folder" "/resume:$folder" "$(digest_of "$host_folder")"
  box_says "Cannot resume installation." || fail "resume of $folder: no \"Cannot resume installation.\" box"
done
[ "$(cat "$work/H/Documents/thesis.txt")" = x ] || fail "a failed resume deleted the user's documents"
[ "$(cat "$work/outside/MARKER")" = m ] || fail "a failed resume deleted through a link"
[ -L "$work/H/linkdir" ] && [ -L "$work/L" ] || fail "a failed resume removed a link it was given"
[ -L "$WINEPREFIX/dosdevices/c:" ] && [ -L "$WINEPREFIX/dosdevices/z:" ] || fail "the drive links were removed"
[ "$(cat "$WINEPREFIX/drive_c/windows/MARKER")" = w ] || fail "a failed resume deleted in the Windows folder"
[ "$(cat "$work/decoy-root/MARKER")" = r ] || fail "a failed resume deleted through the Z: drive"

finish "setup program"

#!/usr/bin/env bash
# The setup program with its packages, as a user starts it: a program made by tessaly pack verifies
# itself, prepares its main package from a scrambled three-cabinet set with a password, reads its
# project and stops at the installation password, which no plug-in gave; the package checks end
# with their error boxes; a cabinet moved away ends the run cleanly.
# Usage: SetupPackagesTest.sh TESSALY PACKAGED-ENGINE ENGINE SAMPLE-PROJECT
#   PACKAGED-ENGINE  the size-optimised engine that packages are appended to (its package must start
#                    within its first 524272 bytes)
#   ENGINE           this tree's engine (with the sanitizers in their tree), for the package checks
#                    that need no cabinet
tessaly=$1 packaged=$2 engine=$3 sample=$4
source "$(dirname "$0")/CommandTestSupport.sh"

export WINEPREFIX="$work/machine"
export TESSALY_MSGBOX_LOG="$work/boxes.jsonl"
export SOURCE_DATE_EPOCH=1700000000
unset TESSALY_MSGBOX_ANSWERS

# The machine's Z: drive is the host's root. Here it leads to a decoy that holds only the folder
# of the programs under test (through a link, at the path they have on the host), so that nothing
# the engine does through Z: can reach the rest of the host.
files=$work/files
decoy=$work/decoy-root
mkdir -p "$files"
"$tessaly" machine init >/dev/null || fail "machine init"
point_z_into "$decoy" "$files"
temp=$(find "$WINEPREFIX/drive_c/users" -maxdepth 2 -iname temp -type d | head -n 1)
[ -n "$temp" ] || fail "the machine has no temporary folder"

run() {  # expected status, description, program and arguments...
  local expected=$1 description=$2
  shift 2
  : >"$TESSALY_MSGBOX_LOG"
  "$@" </dev/null >"$work/out" 2>"$work/err"
  local status=$?
  [ "$status" -eq "$expected" ] || fail "$description: status $status, expected $expected ($(cat "$work/err"))"
}
box_says() { grep -qF "\"text\":\"$1" "$TESSALY_MSGBOX_LOG"; }
box_count() { wc -l <"$TESSALY_MSGBOX_LOG"; }
temp_empty() { [ -z "$(ls -A "$temp")" ]; }

le32() {
  local value=$1 byte
  for byte in 0 1 2 3; do printf "\\$(printf %03o $(((value >> (8 * byte)) & 255)))"; done
}
# Appends a package trailer to the file: its recorded size is the file's length up to the end of
# the marker, plus `skew` (a package that lost bytes before its marker records more than it has).
append_trailer() {  # file [skew]
  local size=$(($(stat -c %s "$1") + 22 + ${2:-0}))
  { le32 "$size"; le32 0; le32 0; le32 1; printf XOPEND; } >>"$1"
}

invalid_box="Invalid package size!\\r\\rPackage \\\"Z:"
prepare_box="Cannot prepare main package."

# --- The package checks, with this tree's engine. The trailer is all that is checked before the
# cabinet is looked for, so the engine's own image serves as the package.
cp "$engine" "$files/bare"
run 255 "no trailer" "$files/bare"
box_says "$invalid_box" || fail "no trailer: no \"Invalid package\" box: $(cat "$TESSALY_MSGBOX_LOG")"
grep -qF 'bare\" has been corrupted' "$TESSALY_MSGBOX_LOG" || fail "no trailer: the box does not name the package"

cp "$engine" "$files/sound" && append_trailer "$files/sound"
cp "$files/sound" "$files/appended" && head -c 1000 /dev/zero >>"$files/appended"
for name in sound appended; do
  run 255 "trailer ($name)" "$files/$name"
  box_says "$invalid_box" && fail "trailer ($name): the package was taken as corrupted"
  box_says "$prepare_box" || fail "trailer ($name): verified, but no \"$prepare_box\" box: $(cat "$TESSALY_MSGBOX_LOG")"
  [ "$(box_count)" -eq 1 ] || fail "trailer ($name): more than one box"
done

cp "$engine" "$files/shortened" && append_trailer "$files/shortened" 1
run 255 "a byte lost before the marker" "$files/shortened"
box_says "$invalid_box" || fail "a byte lost before the marker: no \"Invalid package\" box"
temp_empty || fail "the package checks left files in the temporary folder"

# --- A setup program made by tessaly pack: scrambled, with a password, as a set of three cabinets
# whose presetup part reaches into the second one, with data in the second and third.
strip -o "$work/stub" "$packaged" || fail "cannot strip the packaged engine"
project=$work/project
cp -r "$sample" "$project"
head -c 300000 /dev/urandom >"$project/presetup/big.bin"
head -c 500000 /dev/urandom >"$project/data/Program/big.dat"
expect_status 0 "pack the set" "$tessaly" pack "$project" --output "$files/set" --stub "$work/stub" \
  --password secret --volume-size 520000
for cabinet in setup setup-2.cab setup-3.cab; do
  [ -f "$files/set/$cabinet" ] || fail "the set has no $cabinet"
done

# On a terminal the run is held at its message box, so that the prepared package can be seen
# before the engine removes its temporary folder. The box's answer is written to the terminal.
run_on_terminal() {  # description, program and arguments...
  local description=$1
  shift
  : >"$TESSALY_MSGBOX_LOG"
  rm -f "$work/keys" "$work/screen"
  mkfifo "$work/keys"
  script -qfec "$(printf '%q ' "$@")" "$work/screen" <"$work/keys" >/dev/null 2>&1 &
  local pid=$!
  exec 4>"$work/keys"
  local waited=0
  until grep -q "Buttons:" "$work/screen" 2>/dev/null; do
    if [ "$waited" -ge 600 ] || ! kill -0 "$pid" 2>/dev/null; then
      fail "$description: no message box came"
      break
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  held_check
  printf '\n' >&4
  exec 4>&-
  wait "$pid"
  local status=$?
  [ "$status" -eq 255 ] || fail "$description: status $status, expected 255"
}

held_check() {
  local package
  package=$(find "$temp" -mindepth 2 -maxdepth 2 -type d -name setup | head -n 1)
  if [ -z "$package" ]; then
    fail "prepared: no package folder \"setup\" in the temporary folder"
    return
  fi
  for file in main.pdb db.pdb lng/ENU.lng big.bin; do
    [ -f "$package/$file" ] || fail "prepared: $file is not in the package folder"
  done
  cmp -s "$package/big.bin" "$project/presetup/big.bin" || fail "prepared: big.bin differs"
  [ -z "$(find "$temp" -iname data -o -iname big.dat -o -iname hello.txt)" ] ||
    fail "prepared: files of the data part were extracted: $(find "$temp" -iname 'data' -o -iname big.dat)"
}

password_box="Incorrect password has been specified!"
run_on_terminal "the set" "$files/set/setup"
box_says "$password_box" || fail "the set: the run did not stop at the password: $(cat "$TESSALY_MSGBOX_LOG")"
grep -q 'Preparing "setup" package\.\.\..*100%' "$work/screen" || fail "the set: no progress bar on the terminal"
temp_empty || fail "the set: the temporary folder was not removed"

held_check() { :; }
run_on_terminal "the set, silent" "$files/set/setup" /s
grep -q 'Preparing' "$work/screen" && fail "the set, silent: the presetup window showed"
box_says "$password_box" || fail "the set, silent: the run did not get as far"

# One cabinet moved elsewhere: nobody knows where it is, and the run ends with its message.
mkdir -p "$files/elsewhere"
mv "$files/set/setup-2.cab" "$files/elsewhere/"
run 255 "a moved cabinet" "$files/set/setup"
box_says "$prepare_box" || fail "a moved cabinet: no \"$prepare_box\" box: $(cat "$TESSALY_MSGBOX_LOG")"
[ "$(box_count)" -eq 1 ] || fail "a moved cabinet: $(box_count) boxes"
temp_empty || fail "a moved cabinet: the temporary folder was not removed"

[ "$(cat "$decoy/MARKER")" = r ] || fail "the run deleted through the Z: drive"
finish "setup program with packages"

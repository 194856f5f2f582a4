#!/usr/bin/env bash
# tessaly pack --gui: the wizard's plug-in entry and library are added to a project that lacks
# them, with the space each feature needs, as --terminal-ui adds the terminal installer's; a
# project whose db.xml names the wizard gets the library too; without the library the build fails
# and says which one it needs.
# Arguments: the tessaly program, the setup engine, the sample project.
tessaly=$1 engine=$2 sample=$3
source "$(dirname "$0")/CommandTestSupport.sh"
export SOURCE_DATE_EPOCH=1700000000

# The packages only carry the engine: a stand-in passes the builder's check where the engine of a
# build without size optimisation is too large to carry one.
strip -o "$work/engine" "$engine" 2>/dev/null || cp "$engine" "$work/engine"
if [ "$(stat -c %s "$work/engine")" -gt 460800 ]; then
  printf '\177ELF stand-in engine. Usage: tessaly-setup [/s]\n' >"$work/engine"
fi
# The wizard's library as the windows preset builds it; the builder does not look inside.
printf 'MZ the wizard plug-in\n' >"$work/wizard.dll"

pack() {  # project, output folder, options...
  local project=$1 out=$2
  shift 2
  expect_status 0 "pack into $out" "$tessaly" pack "$project" --output "$out" --stub "$work/engine" "$@"
}
database_of() {  # setup program, output xml
  "$tessaly" package extract "$1" -o "$work/files-$$" >/dev/null 2>&1 &&
    "$tessaly" pdb decrypt "$work/files-$$/db.pdb" -o "$2" >/dev/null 2>&1
  local status=$?
  rm -rf "$work/files-$$"
  return $status
}

pack "$sample" "$work/gui" --gui --gui-library "$work/wizard.dll"
"$tessaly" package list "$work/gui/setup" >"$work/list" || fail "cannot list the package"
grep -qF 'plugins\0\wizard.dll' "$work/list" || fail "--gui: the library is not in the package: $(cat "$work/list")"
database_of "$work/gui/setup" "$work/gui-db.xml" || fail "--gui: cannot read the package's database"
grep -qF '<plugin id="Wizard">' "$work/gui-db.xml" || fail "--gui: no plug-in entry: $(cat "$work/gui-db.xml")"
grep -qF '<paramgroup name="FeatureSizes">' "$work/gui-db.xml" ||
  fail "--gui: the features' sizes are not in the entry: $(cat "$work/gui-db.xml")"

# With both faces, each has an entry and a folder of its own; both libraries are taken from
# beside the program by default.
printf 'a stand-in terminal installer\n' >"$work/terminal-ui.dll"
cp "$tessaly" "$work/tessaly"
tessaly=$work/tessaly pack "$sample" "$work/both" --gui --terminal-ui
"$work/tessaly" package list "$work/both/setup" >"$work/list-both" || fail "cannot list the package"
grep -qF 'plugins\1\wizard.dll' "$work/list-both" || fail "--gui --terminal-ui: $(cat "$work/list-both")"
grep -qF 'plugins\0\terminal-ui.dll' "$work/list-both" || fail "--gui --terminal-ui: $(cat "$work/list-both")"

# Without --gui the project gets no wizard.
pack "$sample" "$work/plain"
"$tessaly" package list "$work/plain/setup" | grep -qiF 'wizard.dll' && fail "without --gui: the library was added"

# A db.xml that names the wizard gets its library without --gui.
cp -r "$sample" "$work/named"
printf '<?xml version="1.0"?>\n<xo2project><plugins><plugin id="Wizard"/></plugins></xo2project>\n' >"$work/named/db.xml"
pack "$work/named" "$work/named-out" --gui-library "$work/wizard.dll"
"$tessaly" package list "$work/named-out/setup" | grep -qF 'plugins\0\wizard.dll' ||
  fail "an entry in db.xml: the library was not added"

# Without the library nothing is written, and the message names what is missing.
expect_status 1 "--gui without the library" "$tessaly" pack "$sample" --output "$work/missing" \
  --stub "$work/engine" --gui --gui-library "$work/no-such.dll"
grep -qF "no-such.dll" "$work/err" || fail "the failure does not name the library: $(cat "$work/err")"
[ -e "$work/missing/setup" ] && fail "a failed build left a setup program"

finish "pack --gui"

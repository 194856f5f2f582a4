#!/usr/bin/env bash
# The toolbox's "xml" command: the engine's layout byte for byte, its errors, and exit codes.
# Usage: XmlCommandTest.sh PATH-TO-TESSALY
tessaly=$1
source "$(dirname "$0")/CommandTestSupport.sh"

# fmt: the engine's layout, blanks inside attribute values kept as the running engine keeps them.
printf '<?xml version="1.0"?>\n<Doc  Name="a   b" q=\x27"\x27>\n  <Item n="1"/>  some   text\n<!--c-->\n</doc>junk' \
  >"$work/doc.xml"
printf '<doc Name="a   b" q=\x27"\x27>\r\n\t<item n="1"/>\r\nsome text\r\n<!--c-->\r\n</doc>\r\n' \
  >"$work/expected.xml"
expect_status 0 "fmt" "$tessaly" xml fmt "$work/doc.xml"
cmp -s "$work/out" "$work/expected.xml" || fail "fmt output differs: $(od -c "$work/out" | head -5)"
"$tessaly" xml fmt "$work/expected.xml" | cmp -s - "$work/expected.xml" || fail "fmt is not stable"

printf '<a>\n  <b></c></a>' >"$work/bad.xml"
expect_status 1 "fmt of a malformed document" "$tessaly" xml fmt "$work/bad.xml"
grep -q 'End tag "c" does not match the start tag "b". Line 2, position 8.' "$work/err" ||
  fail "the parser's message is missing: $(cat "$work/err")"
[ -s "$work/out" ] && fail "a malformed document wrote output"
: >"$work/empty.xml"
expect_status 1 "fmt of an empty file" "$tessaly" xml fmt "$work/empty.xml"
expect_status 1 "fmt of a missing file" "$tessaly" xml fmt "$work/missing.xml"

# check: what the object model keeps, in its order, under the kind's root.
printf '<project version="1"><bogus/><variables><var Value="v" NAME="n" vartype="reg" extra="x"/>' \
  >"$work/project.xml"
printf '</variables></project>' >>"$work/project.xml"
expect_status 0 "check --as project" "$tessaly" xml check "$work/project.xml" --as project
printf '<xo2project version="1">\r\n\t<variables>\r\n\t\t<var name="n" value="v" type="reg"/>\r\n\t</variables>\r\n</xo2project>\r\n' \
  >"$work/expected.xml"
cmp -s "$work/out" "$work/expected.xml" || fail "check --as project: $(cat "$work/out")"

printf '<db><components><component id="c"/></components></db>' >"$work/db.xml"
expect_status 0 "check --as=package" "$tessaly" xml check --as=package "$work/db.xml"
grep -q '<component id="c" name="c"/>' "$work/out" || fail "package: $(cat "$work/out")"
head -c 4 "$work/out" | grep -q '<db>' || fail "package root not kept"

printf '<SilentSettings activeinstalltype="full"/>' >"$work/setup.sss"
expect_status 0 "check --as silent" "$tessaly" xml check "$work/setup.sss" --as silent
grep -q '<silentsettings activeinstalltype="full"/>' "$work/out" || fail "silent: $(cat "$work/out")"
expect_status 1 "silent settings under another root" "$tessaly" xml check "$work/db.xml" --as silent

printf '<installactions><file filename="C:\\x" log="1" replacepending="1" unknown="u"/><action/>'"\n"'<regkey Key="HKLM\\S" existed="0"/><folder folder="C:\\d" log="true"/></installactions>' >"$work/actions.xml"
expect_status 0 "check --as actions" "$tessaly" xml check "$work/actions.xml" --as actions
printf '<installactions>\r\n\t<file filename="C:\\x" log="1"/>\r\n\t<regkey key="HKLM\\S"/>\r\n\t<folder folder="C:\\d"/>\r\n</installactions>\r\n' >"$work/expected"
cmp -s "$work/out" "$work/expected" || fail "actions: $(cat "$work/out")"
expect_status 1 "actions under another root" "$tessaly" xml check "$work/db.xml" --as actions

# Deep documents: fmt writes 20,000 levels in a text that grows with the depth (deep levels are
# indented by at most 64 TABs, not 400 MB of them); check refuses objects nested deeper than 1000
# levels with the element's place, instead of exhausting memory.
nest() {  # depth, opening, closing
  local opening='' closing='' i
  for ((i = 0; i < 100; i++)); do opening+=$2; closing+=$3; done
  for ((i = 0; i < $1 / 100; i++)); do printf '%s' "$opening"; done
  for ((i = 0; i < $1 / 100; i++)); do printf '%s' "$closing"; done
}
nest 20000 '<n>' '</n>' >"$work/deep.xml"
expect_status 0 "fmt of 20,000 levels" "$tessaly" xml fmt "$work/deep.xml"
size=$(wc -c <"$work/out")
# 11 bytes of tags per level, and 2 * (0 + 1 + ... + 64 + 64 * (20000 - 65)) bytes of TABs.
[ "$size" -eq $((20000 * 11 + 2 * (2080 + 64 * (20000 - 65)))) ] || fail "fmt of 20,000 levels wrote $size bytes"
{ printf '<xo2project><features>'; nest 10000 '<feature><features>' '</features></feature>'
  printf '</features></xo2project>'; } >"$work/features.xml"
expect_status 1 "check of 10,000 nested features" "$tessaly" xml check "$work/features.xml" --as project
grep -q "Objects are nested more than 1000 levels deep. Line 1, position $((22 + 499 * 19 + 1))." "$work/err" ||
  fail "nesting: $(cat "$work/err")"
[ -s "$work/out" ] && fail "refused nesting wrote output"

# Usage errors.
expect_status 2 "xml without action" "$tessaly" xml
expect_status 2 "unknown action" "$tessaly" xml pretty "$work/doc.xml"
expect_status 2 "fmt without file" "$tessaly" xml fmt
expect_status 2 "two files" "$tessaly" xml fmt "$work/doc.xml" "$work/db.xml"
expect_status 2 "check without --as" "$tessaly" xml check "$work/db.xml"
expect_status 2 "unknown kind" "$tessaly" xml check "$work/db.xml" --as log
expect_status 2 "--as without kind" "$tessaly" xml check "$work/db.xml" --as
expect_status 2 "--as on fmt" "$tessaly" xml fmt "$work/db.xml" --as project
expect_status 0 "xml --help" "$tessaly" xml --help

finish "xml command"

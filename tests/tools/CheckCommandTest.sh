#!/usr/bin/env bash
# The strict reading for authors as a user meets it: `tessaly check` and `tessaly pack` name each
# mistake with file, line and position and build nothing on an error; `xml check` reports what it
# drops; `eval` places its syntax errors inside the text; `pdb decrypt -o -` writes to stdout.
# Arguments: the tessaly program, the sample project.
tessaly=$1 sample=$2
source "$(dirname "$0")/CommandTestSupport.sh"

expect_status 0 "check the sample" "$tessaly" check "$sample"
[ -s "$work/err" ] && fail "the sample has findings: $(cat "$work/err")"
expect_status 0 "check --help" "$tessaly" check --help
grep -q -- "--werror" "$work/out" || fail "check --help does not describe --werror"

# An error: the condition and the missing file are reported with their places; nothing is built.
cp -r "$sample" "$work/broken"
sed -i 's/condition="FileExists(.Z:\\bin\\sh.)"/condition="1 = = 2"/' "$work/broken/main.xml"
grep -q 'condition="1 = = 2"' "$work/broken/main.xml" || fail "the test could not break the condition"
rm "$work/broken/data/Program/hello.bat"
line=$(grep -n 'condition="1 = = 2"' "$work/broken/main.xml" | cut -d: -f1)
expect_status 1 "check a broken project" "$tessaly" check "$work/broken"
grep -q "main.xml:$line:[0-9]*: error: the condition \"1 = = 2\" does not parse: an operand is missing before '=' (position 5)" "$work/err" ||
  fail "the condition's error: $(cat "$work/err")"
grep -q "main.xml:[0-9]*:[0-9]*: error: the file item's source \"hello.bat\" is missing" "$work/err" ||
  fail "the missing file: $(cat "$work/err")"
expect_status 1 "pack a broken project" "$tessaly" pack "$work/broken" --output "$work/built" --stub /bin/true
grep -q "nothing was built" "$work/err" || fail "pack does not say that it built nothing: $(cat "$work/err")"
[ -e "$work/built/setup" ] && fail "pack built a broken project"

# A warning: reported, not fatal, unless --werror.
cp -r "$sample" "$work/warned"
sed -i 's/type="int" value="1"/type="integer" value="1"/' "$work/warned/main.xml"
expect_status 0 "check with a warning" "$tessaly" check "$work/warned"
grep -q "warning: unknown value 'integer' of type: the engine reads 'str'; did you mean 'int'?" "$work/err" ||
  fail "the warning: $(cat "$work/err")"
expect_status 1 "check --werror" "$tessaly" check "$work/warned" --werror
expect_status 1 "pack --werror" "$tessaly" pack "$work/warned" --werror --output "$work/built" --stub /bin/true

# xml check reports what it drops.
printf '<xo2project>\n<variables><var name="n" valeu="v"/></variables>\n<bogus/></xo2project>' >"$work/project.xml"
expect_status 0 "xml check --as project" "$tessaly" xml check "$work/project.xml" --as project
grep -q "project.xml:2:[0-9]*: warning: unknown attribute 'valeu' of <var>: the engine ignores it; did you mean 'value'?" "$work/err" ||
  fail "xml check: the attribute: $(cat "$work/err")"
grep -q "project.xml:3:[0-9]*: warning: unknown element <bogus>" "$work/err" || fail "xml check: the element: $(cat "$work/err")"

# eval: a position inside the text, and the unknown function by its name.
expect_status 1 "eval 1 = = 2" "$tessaly" eval "1 = = 2"
grep -q "Position 5\." "$work/err" || fail "eval: the position: $(cat "$work/err")"
grep -q "Position 8\." "$work/err" && fail "eval: a position past the text: $(cat "$work/err")"
expect_status 1 "eval of an unknown function" "$tessaly" eval "Foo(1) = 2"
grep -q "unknown function 'Foo'" "$work/err" || fail "eval: the unknown function: $(cat "$work/err")"

# pdb decrypt -o - writes to standard output.
printf '<xo2project/>' >"$work/plain.xml"
"$tessaly" pdb encrypt "$work/plain.xml" -o "$work/plain.pdb" </dev/null || fail "pdb encrypt"
(cd "$work" && "$tessaly" pdb decrypt plain.pdb -o - >"$work/decrypted" </dev/null) || fail "pdb decrypt -o -"
cmp -s "$work/decrypted" "$work/plain.xml" || fail "pdb decrypt -o - wrote: $(cat "$work/decrypted")"
[ -e "$work/-" ] && fail "pdb decrypt -o - wrote a file named -"

finish "tessaly check"

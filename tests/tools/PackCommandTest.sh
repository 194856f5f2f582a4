#!/usr/bin/env bash
# tessaly pack as a user runs it: the sample project becomes a setup program and a .xop package
# that cabextract, gcab and the engine's own readers accept; bad input leaves nothing behind.
# Arguments: the tessaly program, the setup engine, the unpackage helper, the sample project.
tessaly=$1 engine=$2 unpackage=$3 sample=$4
source "$(dirname "$0")/CommandTestSupport.sh"

expect_status 0 "pack --help" "$tessaly" pack --help
grep -q "data/<ComponentID>" "$work/out" || fail "pack --help does not describe the project folder"

# The sample project, with the engine stripped as it is shipped. Builds without size
# optimisation make an engine too large to carry a package; they use a stand-in that passes the
# builder's engine check.
strip -o "$work/engine" "$engine" 2>/dev/null || cp "$engine" "$work/engine"
if [ "$(stat -c %s "$work/engine")" -gt 460800 ]; then
  printf '\177ELF stand-in engine. Usage: tessaly-setup [/s]\n' >"$work/engine"
fi
engine=$work/engine
export SOURCE_DATE_EPOCH=1700000000
expect_status 0 "pack the sample" "$tessaly" pack "$sample" --output "$work/out1" --stub "$engine"
[ -x "$work/out1/setup" ] || fail "the setup program is not executable"
[ -f "$work/out1/Extras.xop" ] || fail "no Extras.xop"
# A Windows setup program as the stub (its loader carries the mark the builder knows it by) makes
# "setup.exe", the name Windows starts it by.
printf 'MZ stand-in loader. tessaly-setup: the engine this setup program carries\n' >"$work/loader.exe"
expect_status 0 "pack with a Windows stub" "$tessaly" pack "$sample" --output "$work/outw" --stub "$work/loader.exe"
[ -f "$work/outw/setup.exe" ] && [ ! -e "$work/outw/setup" ] || fail "a Windows stub makes setup.exe: $(ls "$work/outw")"
[ "$(head -c 2 "$work/outw/setup.exe")" = "MZ" ] || fail "setup.exe starts with the Windows stub"
for package in setup Extras.xop; do
  mkdir -p "$work/plain/$package"
  "$unpackage" "$work/out1/$package" "$work/plain/$package" >/dev/null || fail "$package has no package trailer"
  cab="$work/plain/$package/$package"
  cabextract -t "$cab" >"$work/cabextract.log" 2>&1 || fail "cabextract rejects $package: $(cat "$work/cabextract.log")"
  gcab -l "$cab" >"$work/gcab.log" 2>&1 || fail "gcab rejects $package: $(cat "$work/gcab.log")"
done
grep -q "data\\\\Program\\\\hello.txt" "$work/gcab.log" 2>/dev/null || gcab -l "$work/plain/setup/setup" | grep -q 'data\\Program\\hello.txt' \
  || fail "the setup program does not hold data\\Program\\hello.txt"

# The engine's own readers: the databases decipher, the main one to main.xml itself.
(cd "$work/plain/setup" && cabextract -q -F main.pdb setup && cabextract -q -F db.pdb setup) >/dev/null 2>&1
expect_status 0 "pdb decrypt main.pdb" "$tessaly" pdb decrypt "$work/plain/setup/main.pdb" -o "$work/main.xml"
cmp -s "$work/main.xml" "$sample/main.xml" || fail "main.pdb does not decipher to main.xml"
expect_status 0 "pdb decrypt db.pdb" "$tessaly" pdb decrypt "$work/plain/setup/db.pdb"
grep -q 'name="Program\\hello.txt"' "$work/out" || fail "db.pdb has no fileinfo for Program\\hello.txt: $(cat "$work/out")"

# The same project again gives the same bytes.
expect_status 0 "pack again" "$tessaly" pack "$sample" --output "$work/out2" --stub "$engine"
cmp -s "$work/out1/setup" "$work/out2/setup" || fail "two builds of the same project differ"
cmp -s "$work/out1/Extras.xop" "$work/out2/Extras.xop" || fail "two builds of Extras.xop differ"

# A password: the presetup part still reads without it.
expect_status 0 "pack with a password" "$tessaly" pack "$sample" --output "$work/out3" --stub "$engine" --password secret
mkdir -p "$work/plain3" "$work/plain3k"
"$unpackage" "$work/out3/setup" "$work/plain3" >/dev/null
cabextract -t -F main.pdb "$work/plain3/setup" >/dev/null 2>&1 || fail "main.pdb of a password package does not read"
cabextract -t "$work/plain3/setup" >/dev/null 2>&1 && fail "enciphered data read without the password"
"$unpackage" "$work/out3/setup" "$work/plain3k" secret >/dev/null
cabextract -t "$work/plain3k/setup" >/dev/null 2>&1 || fail "the data do not read with the password"

# Bad input: a message, status 1, and nothing in the output folder.
bad=$work/bad
cp -r "$sample" "$bad"
printf '<xo2project>\n<components>\n</xo2project>' >"$bad/main.xml"
expect_status 1 "main.xml that does not parse" "$tessaly" pack "$bad" --output "$work/out4" --stub "$engine"
grep -q "Line 3, position" "$work/err" || fail "the parser's place is missing: $(cat "$work/err")"
[ -z "$(ls -A "$work/out4" 2>/dev/null)" ] || fail "a failed build left files behind"
cp "$sample/main.xml" "$bad/main.xml"
mkdir -p "$bad/data/Nobody" && echo x >"$bad/data/Nobody/x.txt"
expect_status 1 "unknown component folder" "$tessaly" pack "$bad" --output "$work/out4" --stub "$engine"
grep -q "Nobody" "$work/err" || fail "the unknown component is not named: $(cat "$work/err")"
expect_status 1 "a stub that is no engine" "$tessaly" pack "$sample" --output "$work/out4" --stub "$tessaly"
[ -z "$(ls -A "$work/out4" 2>/dev/null)" ] || fail "a failed build left files behind"
expect_status 2 "unknown compression" "$tessaly" pack "$sample" --compression lzx
expect_status 2 "tiny volume" "$tessaly" pack "$sample" --volume-size 100

# encrypt-file
printf 'external data' >"$work/plain.txt"
expect_status 0 "encrypt-file" "$tessaly" pack encrypt-file --password pw "$work/plain.txt" -o "$work/enc.bin"
[ "$(stat -c %s "$work/enc.bin")" = 13 ] || fail "encrypt-file changed the length"
cmp -s "$work/plain.txt" "$work/enc.bin" && fail "encrypt-file did not encipher"

finish "tessaly pack"

#!/usr/bin/env bash
# The unpacker DLL under Wine (TESSALY_UNPACK_DLL), driven through its exports by a Windows program
# (TESSALY_UNPACK_PROBE): a cabinet behind a program image, plain and scrambled, comes out byte for
# byte, with the cabinet's times and with progress announced; without the scrambling flag the
# scrambled package holds no cabinet.
source "$(dirname "$0")/CommandTestSupport.sh"
source "$(dirname "$0")/WineSupport.sh"

wine_prefix "$work/machine"
z=$work/machine/z
mkdir -p "$z/data/sub"
head -c 300000 /dev/urandom >"$z/data/random.bin"
for i in $(seq 1 20000); do echo "line $i of a compressible file"; done >"$z/data/sub/text.txt"
: >"$z/data/empty.txt"
# DOS times have two-second steps.
touch -d "2021-06-15 13:45:10" "$z/data/random.bin" "$z/data/sub/text.txt" "$z/data/empty.txt"
(cd "$z/data" && gcab -c -z "$z/files.cab" random.bin sub/text.txt empty.txt) ||
  fail "gcab makes the cabinet"

# A package: a program image, then the cabinet; scrambled, every cabinet byte XOR 0xE7.
head -c 200000 /dev/urandom >"$z/image"
cat "$z/image" "$z/files.cab" >"$z/plain.pkg"
perl -0777 -pe '$_ ^= chr(0xE7) x length' "$z/files.cab" | cat "$z/image" - >"$z/scrambled.pkg"
cp "$TESSALY_UNPACK_DLL" "$z/unpack.dll"

for package in plain scrambled; do
  flag=$([ "$package" = scrambled ] && echo 1 || echo 0)
  expect_status 0 "the $package package extracts" wine "$TESSALY_UNPACK_PROBE" "Z:\\unpack.dll" "Z:\\$package.pkg" "$flag" "Z:\\out-$package"
  for file in random.bin sub/text.txt empty.txt; do
    cmp -s "$z/data/$file" "$z/out-$package/$file" || fail "$package: $file comes out byte for byte"
    [ "$(stat -c %Y "$z/out-$package/$file")" = "$(stat -c %Y "$z/data/$file")" ] ||
      fail "$package: $file has the cabinet's time"
  done
  grep -q '^sub\\text.txt 668894 [0-9]* [1-9]' "$work/out" || fail "$package: progress is announced per chunk ($(cat "$work/out"))"
done
expect_status 1 "a scrambled package read as plain holds no cabinet" wine "$TESSALY_UNPACK_PROBE" "Z:\\unpack.dll" "Z:\\scrambled.pkg" 0 "Z:\\out-wrong"
[ ! -e "$z/out-wrong" ] || fail "nothing is extracted from a package without a cabinet"

finish windows_unpack_dll

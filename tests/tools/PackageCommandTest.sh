#!/usr/bin/env bash
# tessaly package as a user runs it: info, list and extract of packages made by tessaly pack;
# extract gives the files cabextract gives from the same cabinets made plain, with the password
# and across a set of cabinets; bad input fails with a message and the right status.
# Arguments: the tessaly program, the setup engine, the unpackage helper, the sample project.
tessaly=$1 engine=$2 unpackage=$3 sample=$4
source "$(dirname "$0")/CommandTestSupport.sh"
export WINEPREFIX=$work/machine  # never touched: the command keeps its own machine

expect_status 0 "package --help" "$tessaly" package --help
grep -q "package extract FILE" "$work/out" || fail "package --help has no usage"

# Builds without size optimisation make an engine too large to carry a package; they use a
# stand-in that passes the builder's engine check.
strip -o "$work/engine" "$engine" 2>/dev/null || cp "$engine" "$work/engine"
if [ "$(stat -c %s "$work/engine")" -gt 460800 ]; then
  printf '\177ELF stand-in engine. Usage: tessaly-setup [/s]\n' >"$work/engine"
fi
export SOURCE_DATE_EPOCH=1700000000

# The sample with a larger file, so that small volumes make a set of cabinets.
project=$work/project
cp -r "$sample" "$project"
head -c 1100000 /dev/urandom >"$project/data/Program/big.bin"

# Compares `tessaly package extract` with cabextract on the plain cabinets of the same package.
same_as_cabextract() {  # description, package, password (may be empty)
  local description=$1 package=$2 password=$3
  local plain=$work/plain-$description ours=$work/ours-$description theirs=$work/theirs-$description
  rm -rf "$plain" "$ours" "$theirs"
  mkdir -p "$plain" "$theirs"
  if [ -n "$password" ]; then
    "$unpackage" "$package" "$plain" "$password" >/dev/null || { fail "$description: no plain cabinets"; return; }
    expect_status 0 "$description: extract" "$tessaly" package extract "$package" -o "$ours" --password "$password"
  else
    "$unpackage" "$package" "$plain" >/dev/null || { fail "$description: no plain cabinets"; return; }
    expect_status 0 "$description: extract" "$tessaly" package extract "$package" -o "$ours"
  fi
  (cd "$theirs" && cabextract -q "$plain/$(basename "$package")") >/dev/null 2>&1 \
    || fail "$description: cabextract fails on the plain cabinets"
  # cabextract writes backslashed names as folders, as we do.
  diff -r "$ours" "$theirs" >"$work/diff" || fail "$description: files differ from cabextract's: $(head -5 "$work/diff")"
  [ "$(cd "$ours" && find . -type f -printf '%p %T@\n' | sort)" = \
    "$(cd "$theirs" && find . -type f -printf '%p %T@\n' | sort)" ] \
    || fail "$description: the files' times differ from the times cabextract gives them"
}

expect_status 0 "pack" "$tessaly" pack "$project" --output "$work/p1" --stub "$work/engine"
same_as_cabextract scrambled "$work/p1/setup" ""
same_as_cabextract xop "$work/p1/Extras.xop" ""
expect_status 0 "pack a password set" "$tessaly" pack "$project" --output "$work/p2" --stub "$work/engine" \
  --password secret --volume-size 500000
[ -f "$work/p2/setup-3.cab" ] || fail "the password package is not a set of at least three cabinets"
same_as_cabextract password-set "$work/p2/setup" secret

# info and list
expect_status 0 "info" "$tessaly" package info "$work/p2/setup"
grep -q "(scrambled)" "$work/out" || fail "info does not show the scrambling flag"
grep -q "setup-3.cab: cabinet 3 of the set" "$work/out" || fail "info does not list the third cabinet: $(cat "$work/out")"
grep -q 'data\\Program\\big.bin' "$work/out" || fail "info does not list big.bin"
expect_status 0 "list" "$tessaly" package list "$work/p2/setup"
grep -q "1100000 .* data\\\\Program\\\\big.bin" "$work/out" || fail "list does not show big.bin's size: $(cat "$work/out")"
[ "$(grep -c 'main.pdb' "$work/out")" = 1 ] || fail "list shows main.pdb other than once"

# Failures: status 1 with a message, or 2 for usage.
expect_status 1 "extract without the password" "$tessaly" package extract "$work/p2/setup" -o "$work/nopw"
grep -q -- "--password" "$work/err" || fail "no hint at the password: $(cat "$work/err")"
expect_status 1 "a wrong password" "$tessaly" package extract "$work/p2/setup" -o "$work/wrong" --password nope
mv "$work/p2/setup-2.cab" "$work/setup-2.cab"
expect_status 1 "extract with a cabinet missing" "$tessaly" package extract "$work/p2/setup" -o "$work/missing" --password secret
expect_status 1 "info with a cabinet missing" "$tessaly" package info "$work/p2/setup"
grep -q "setup-2.cab: missing" "$work/out" || fail "info does not name the missing cabinet"
cp "$work/p1/Extras.xop" "$work/damaged.xop"
printf 'XXXX' | dd of="$work/damaged.xop" bs=1 seek=120 conv=notrunc 2>/dev/null
expect_status 1 "a damaged package" "$tessaly" package extract "$work/damaged.xop" -o "$work/damaged"
expect_status 1 "not a package" "$tessaly" package info "$work/engine"
expect_status 1 "no such file" "$tessaly" package list "$work/none"
expect_status 2 "no action" "$tessaly" package
expect_status 2 "unknown action" "$tessaly" package unpack "$work/p1/setup"
expect_status 2 "unknown option" "$tessaly" package list --fast "$work/p1/setup"
expect_status 2 "-o without a folder" "$tessaly" package extract "$work/p1/setup" -o
[ ! -e "$WINEPREFIX" ] || fail "the command touched the user's machine"

finish "tessaly package"

#!/usr/bin/env bash
# The toolbox's "hash" and "pdb" commands: results, exit codes, and nothing written on failure.
# Usage: HashAndPdbCommandsTest.sh PATH-TO-TESSALY
tessaly=$1
source "$(dirname "$0")/CommandTestSupport.sh"

# hash: the bytes as given; --password: "zqx" + the password in code page 1252 + "zqx".
digest=$("$tessaly" hash "")
[ "$digest" = 5981D3F8CCE7F5674752595F4AD24C184BA1C738C986D4D2EDDF2BD86C3F8679 ] ||
  fail "hash of the empty text: $digest"
[ "$("$tessaly" hash --password "café")" = "$("$tessaly" hash "$(printf 'zqxcaf\xe9zqx')")" ] ||
  fail "--password does not hash the wrapped 1252 text"
[ "$("$tessaly" hash -- abc)" = "$("$tessaly" hash abc)" ] || fail "-- changes the digest"
[[ "$("$tessaly" hash -- --password)" =~ ^[0-9A-F]{64}$ ]] || fail "-- does not end the options"
expect_status 1 "password outside code page 1252" "$tessaly" hash --password "Жук"
expect_status 2 "hash without text" "$tessaly" hash
expect_status 2 "hash with two texts" "$tessaly" hash a b
expect_status 2 "hash with an unknown option" "$tessaly" hash --bogus x
expect_status 0 "hash --help" "$tessaly" hash --help

# pdb: encrypt then decrypt gives the input back, to a file and to standard output.
printf '<?xml version="1.0"?>\r\n<database Name="demo"/>\r\n' >"$work/main.xml"
expect_status 0 "pdb encrypt" "$tessaly" pdb encrypt "$work/main.xml" -o "$work/main.pdb"
cmp -s "$work/main.xml" "$work/main.pdb" && fail "encrypt left the text as it was"
[ "$(stat -c %s "$work/main.pdb")" = "$(stat -c %s "$work/main.xml")" ] || fail "length changed"
"$tessaly" pdb decrypt "$work/main.pdb" >"$work/plain.xml" || fail "pdb decrypt to stdout"
cmp -s "$work/main.xml" "$work/plain.xml" || fail "decrypt does not give the text back"
"$tessaly" pdb encrypt "$work/main.xml" | cmp -s - "$work/main.pdb" || fail "encrypt to stdout differs"

# Failures: usage errors are 2, work errors 1, and an existing output is left alone.
echo keep >"$work/keep"
expect_status 1 "decrypting plain XML" "$tessaly" pdb decrypt "$work/main.xml" -o "$work/keep"
expect_status 1 "encrypting a stored database" "$tessaly" pdb encrypt "$work/main.pdb" -o "$work/keep"
[ "$(cat "$work/keep")" = keep ] || fail "a refused job changed the output file"
expect_status 0 "decrypt --force" "$tessaly" pdb decrypt "$work/main.xml" --force -o "$work/forced"
expect_status 1 "missing input" "$tessaly" pdb decrypt "$work/missing.pdb"
expect_status 1 "unwritable output" "$tessaly" pdb decrypt "$work/main.pdb" -o "$work/no/such/dir"
expect_status 2 "pdb without action" "$tessaly" pdb
expect_status 2 "pdb with an unknown action" "$tessaly" pdb scramble "$work/main.xml"
expect_status 2 "pdb without file" "$tessaly" pdb decrypt
expect_status 2 "pdb -o without file name" "$tessaly" pdb decrypt "$work/main.pdb" -o
expect_status 0 "pdb --help" "$tessaly" pdb --help

# -o replaces only a regular file or a new name; anything else is refused with a message.
mkdir "$work/somedir"
mkfifo "$work/fifo"
for target in /dev/full /dev/null "$work/fifo" "$work/somedir"; do
  before=$(stat -c '%F %i' "$target")
  expect_status 1 "-o $target" "$tessaly" pdb encrypt "$work/main.xml" -o "$target"
  [ "$(stat -c '%F %i' "$target")" = "$before" ] || fail "-o $target replaced it"
done
[ -z "$(ls -A "$work/somedir")" ] || fail "-o SOMEDIR wrote into the folder"
# A link planted where a temporary file could go is never written through, nor is a link as output.
echo victim >"$work/victim.txt"
ln -s "$work/victim.txt" "$work/out.pdb.tessaly-tmp"
expect_status 0 "-o beside a planted link" "$tessaly" pdb encrypt "$work/main.xml" -o "$work/out.pdb"
ln -s "$work/victim.txt" "$work/linked.pdb"
expect_status 1 "-o a symbolic link" "$tessaly" pdb encrypt "$work/main.xml" -o "$work/linked.pdb"
[ "$(cat "$work/victim.txt")" = victim ] || fail "a symbolic link was written through"
[ -L "$work/linked.pdb" ] || fail "-o replaced a symbolic link"
# The output keeps the mode of the file it replaces.
echo old >"$work/private.pdb"
chmod 600 "$work/private.pdb"
expect_status 0 "-o over a 0600 file" "$tessaly" pdb encrypt "$work/main.xml" -o "$work/private.pdb"
[ "$(stat -c %a "$work/private.pdb")" = 600 ] || fail "-o changed the mode to $(stat -c %a "$work/private.pdb")"
cmp -s "$work/private.pdb" "$work/main.pdb" || fail "-o over a 0600 file wrote something else"
leftovers=$(find "$work" -name '*.tmp' -o -name '*tessaly-tmp' | grep -v 'out.pdb.tessaly-tmp$')
[ -z "$leftovers" ] || fail "temporary files left behind: $leftovers"

finish "hash and pdb commands"

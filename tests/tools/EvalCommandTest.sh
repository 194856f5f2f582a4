#!/usr/bin/env bash
# The toolbox's "eval" command: results printed exactly, errors with their position, variables from
# a database and the command line, functions on the machine folder, and exit codes.
# Usage: EvalCommandTest.sh PATH-TO-TESSALY
tessaly=$1
source "$(dirname "$0")/CommandTestSupport.sh"
export WINEPREFIX="$work/machine"
unset TESSALY_MSGBOX_ANSWERS TESSALY_MSGBOX_LOG

expect_result() {  # expected output line, eval arguments...
  local expected=$1
  shift
  expect_status 0 "eval $*" "$tessaly" eval "$@"
  [ "$(cat "$work/out")" = "$expected" ] || fail "eval $*: '$(cat "$work/out")', expected '$expected'"
}

# Operators and their priorities, texts against numbers.
expect_result 7 '1 + 2 * 3'
expect_result 5 '8 - 2 - 1'
expect_result 0 "not 0 = 'x'"      # not binds to the first operand only
expect_result 0 '1 = 1.0'
expect_result 1 '2 < 10'
expect_result 1 "'2' < '10'"
expect_result 3 '(1 + 2'           # a missing ")" at the end is no error
expect_result -1 "CompareVersion('1.2', '1.10')"
expect_result 7 "FindSubStr('Setup.EXE', 'exe', 1)"
expect_result -1 '-1'              # an expression may begin with "-"
expect_result 'é' "'é'"            # text in the machine's code page, shown as UTF-8

# CompareText in the locale's order: accents after their letter, symbols before letters.
expect_result 1 "CompareText('ä', 'a')"
expect_result -1 "CompareText('ä', 'b')"
for symbol in _ '[' '{' '~'; do expect_result -1 "CompareText('$symbol', 'a')"; done
expect_result 0 "CompareText('Straße', 'STRASSE')"

# The result text exactly: "||" is CR LF, followed by one line break.
expect_status 0 "line breaks" "$tessaly" eval "'a||b'"
printf 'a\r\nb\n' | cmp -s - "$work/out" || fail "line breaks: $(od -c "$work/out")"
expect_status 0 "empty result" "$tessaly" eval "''"
printf '\n' | cmp -s - "$work/out" || fail "empty result: $(od -c "$work/out")"

# Errors: the message with its position on stderr, nothing on stdout.
expect_status 1 "x =-1" "$tessaly" eval 'x =-1'
grep -q '^tessaly eval: Syntax error\.$' "$work/err" || fail "x =-1: $(cat "$work/err")"
grep -q '^Position 5\.$' "$work/err" || fail "x =-1 position: $(cat "$work/err")"
[ -s "$work/out" ] && fail "an error printed a result"
expect_status 1 "quoted empty operand" "$tessaly" eval "'' x"
grep -q 'Position 3\.' "$work/err" || fail "quoted empty operand: $(cat "$work/err")"
expect_status 1 "division by zero" "$tessaly" eval '1 / 0'
grep -q 'Floating point division by zero' "$work/err" || fail "division: $(cat "$work/err")"

# Variables: the built-in ones, --var over them, the infinite reference.
expect_result 1 "FolderExists(%Windows%) and FolderExists('%ProgramFiles%')"
expect_result 'C:\windows' '%windows%'
expect_result 1 --var 'Dir=C:\App' --var 'Name=a b' "'%Dir%\\%Name%' = 'C:\\App\\a b'"
expect_result 'D:\' --var='Windows=D:\' '%Windows%'
expect_result '%Unknown%' '%Unknown%'
expect_status 1 "infinite reference" "$tessaly" eval --var 'X=x%X%' '%X%'
grep -q 'Infinite reference in the string "x%X%"\.' "$work/err" || fail "infinite: $(cat "$work/err")"

# Every predefined root opens on a fresh machine.
for root in HKCR HKLM HKCU HKU; do expect_result 1 "RegKeyExists('$root')"; done

# Functions act on the machine folder.
mkdir -p "$WINEPREFIX/drive_c/App"
printf '12345' >"$WINEPREFIX/drive_c/App/a.txt"
expect_result 1 "FileExists('C:\\app\\A.TXT')"
expect_result 5 "FileSize('C:\\App\\*.txt')"
"$tessaly" reg add 'HKLM\Software\Demo' /v Path /d 'C:\Demo' /f >/dev/null 2>&1 || fail "reg add"
expect_result 'C:\Demo' "RegParam('HKLM\\Software\\Demo', 'Path', 'none')"
expect_result 1 "RenameFile('C:\\App\\a.txt', 'C:\\App\\b.txt', 1)"
[ -f "$WINEPREFIX/drive_c/App/b.txt" ] || fail "RenameFile did not move the file"

# AskUser through the message boxes: one box per question.
export TESSALY_MSGBOX_ANSWERS=yes,no TESSALY_MSGBOX_LOG="$work/boxes.jsonl"
expect_result 11 "AskUser('Setup', 'Go on?', 1, 1) & AskUser('Other', 'GO ON?', 1, 1)"
[ "$(wc -l <"$work/boxes.jsonl")" -eq 1 ] || fail "AskUser asked twice: $(cat "$work/boxes.jsonl")"
grep -q '"text":"Go on?","style":36,"answer":"yes"' "$work/boxes.jsonl" || fail "box: $(cat "$work/boxes.jsonl")"
unset TESSALY_MSGBOX_ANSWERS TESSALY_MSGBOX_LOG

# A project database, as XML text and stored, with its variables and selection.
cat >"$work/main.xml" <<'EOF'
<xo2project>
  <variables>
    <var name="AppName" value="Demo"/>
    <var name="Target" value="%ProgramFiles%\%AppName%"/>
    <var name="Windows" value="overridden by the machine"/>
  </variables>
  <features><feature id="Main"/><feature id="Extras"/></features>
  <installtypes>
    <installtype id="Full"><features><feature id="Main"/><feature id="Extras"/></features></installtype>
    <installtype id="Typical" default="1"><features><feature id="Main"/></features></installtype>
  </installtypes>
</xo2project>
EOF
condition="ActiveInstallType = 'Typical' and FeatureEnabled('main') and not FeatureEnabled('Extras')"
expect_result 1 --db "$work/main.xml" "$condition"
expect_result 'C:\Program Files\Demo' --db "$work/main.xml" '%Target%'
expect_result 'C:\windows' --db "$work/main.xml" '%Windows%'
expect_result 'C:\Other' --db "$work/main.xml" --var 'ProgramFiles=C:' --var 'AppName=Other' '%Target%'
"$tessaly" pdb encrypt "$work/main.xml" -o "$work/main.pdb" 2>/dev/null || fail "pdb encrypt"
expect_result 1 --db="$work/main.pdb" "$condition"

# INI variables read their values as the engine does: quotes around a value stay.
printf '[Main]\r\nq="quoted"\r\nsq=\x27single\x27\r\ne=""\r\n' >"$WINEPREFIX/drive_c/quotes.ini"
cat >"$work/ini.xml" <<'EOF'
<xo2project><variables>
  <var name="Q" type="ini" inifile="C:\quotes.ini" inisection="Main" iniparam="q"/>
  <var name="SQ" type="ini" inifile="C:\quotes.ini" inisection="Main" iniparam="sq"/>
  <var name="E" type="ini" inifile="C:\quotes.ini" inisection="Main" iniparam="e"/>
</variables></xo2project>
EOF
expect_result '"quoted"' --db "$work/ini.xml" '%Q%'
expect_result "'single'" --db "$work/ini.xml" '%SQ%'
expect_result '""' --db "$work/ini.xml" '%E%'
printf '<xo2project>\n  <variables></features>' >"$work/bad.xml"
expect_status 1 "malformed database" "$tessaly" eval --db "$work/bad.xml" '1'
grep -q "does not match the start tag" "$work/err" || fail "malformed database: $(cat "$work/err")"
expect_status 1 "missing database" "$tessaly" eval --db "$work/none.xml" '1'

# Usage errors.
expect_status 2 "no expression" "$tessaly" eval
expect_status 2 "two expressions" "$tessaly" eval '1' '2'
expect_status 2 "unknown option" "$tessaly" eval --verbose '1'
expect_status 2 "--var without =" "$tessaly" eval --var X '1'
expect_status 2 "--var without a name" "$tessaly" eval --var =1 '1'
expect_status 2 "--db without file" "$tessaly" eval --db
expect_status 2 "--db twice" "$tessaly" eval --db a --db b '1'
expect_status 1 "after --, an expression" "$tessaly" eval -- --help  # not the help
expect_status 0 "eval --help" "$tessaly" eval --help
grep -q 'Usage: tessaly eval' "$work/out" || fail "--help shows no usage"

finish "eval command"

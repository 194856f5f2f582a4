#!/usr/bin/env bash
# `cmake --install` into a fresh prefix gives a working toolbox: tessaly in bin/, the programs it
# packs in libexec/tessaly/, the plug-in header, the documentation and the shell completion; the
# installed tessaly finds its engine and packs the sample.
# Arguments: cmake, the build tree, the sample project.
cmake=$1 tree=$2 sample=$3
source "$(dirname "$0")/CommandTestSupport.sh"

prefix=$work/prefix
expect_status 0 "cmake --install" "$cmake" --install "$tree" --prefix "$prefix" --strip
for file in bin/tessaly libexec/tessaly/tessaly-setup libexec/tessaly/tessaly-uninstall \
  libexec/tessaly/tessaly-resume libexec/tessaly/terminal-ui.dll include/tessaly/plugin.h \
  share/doc/tessaly/project-format.md share/doc/tessaly/README.md share/doc/tessaly/examples/hello/main.xml \
  share/bash-completion/completions/tessaly share/man/man1/tessaly.1; do
  [ -e "$prefix/$file" ] || fail "the prefix lacks $file"
done
expect_status 0 "--version" "$prefix/bin/tessaly" --version
grep -qx 'tessaly [0-9]*\.[0-9]*\.[0-9]*' "$work/out" || fail "--version printed: $(cat "$work/out")"
bash -c "source '$prefix/share/bash-completion/completions/tessaly' && complete -p tessaly" >/dev/null 2>&1 ||
  fail "the completion does not load"

# The manual page holds each command's help word for word, as the installed tessaly prints it.
page=$prefix/share/man/man1/tessaly.1
commands=$("$prefix/bin/tessaly" --help | awk '/^Commands:/ { listed = 1; next } listed && /^  [a-z]/ { print $1 }')
[ -n "$commands" ] || fail "tessaly --help lists no commands"
for command in $commands; do
  "$prefix/bin/tessaly" "$command" --help </dev/null >"$work/help"
  # The command's unfilled block, with roff's escapes of a backslash and of a leading dot undone.
  awk -v heading=".SS $command" '$0 == heading { inside = 1; next } inside && $0 == ".nf" { next }
    inside && $0 == ".fi" { exit } inside' "$page" | sed -e 's/^\\&//' -e 's/\\e/\\/g' >"$work/page-help"
  [ -s "$work/help" ] && cmp -s "$work/help" "$work/page-help" ||
    fail "the manual page's section of '$command' is not its help: $(diff "$work/help" "$work/page-help" | head -5)"
done

# The installed toolbox packs with its own engine, uninstaller and restart program.
export SOURCE_DATE_EPOCH=1700000000
(cd "$work" && "$prefix/bin/tessaly" pack "$sample" --output built) >"$work/out" 2>"$work/err" </dev/null ||
  fail "pack from the prefix: $(cat "$work/err")"
[ -x "$work/built/setup" ] || fail "pack from the prefix made no setup program"
grep -q "warning" "$work/err" && fail "pack from the prefix warned: $(cat "$work/err")"
"$prefix/bin/tessaly" package info "$work/built/setup" >"$work/info" 2>&1 </dev/null ||
  fail "the installed tessaly does not read its own setup program: $(cat "$work/info")"
grep -q 'Program\\hello.txt' "$work/info" || fail "the setup program lacks the sample's files: $(cat "$work/info")"
finish "cmake --install"

# Sourced by the command tests: a work folder removed on exit, a failure count, and the checks.
# Every command runs with stdin closed, as in CI, so that nothing waits for a terminal.
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Runs a command with its output in $work/out and $work/err; a failure must say why on stderr.
expect_status() {  # expected, description, command...
  local expected=$1 description=$2
  shift 2
  "$@" >"$work/out" 2>"$work/err" </dev/null
  local status=$?
  [ "$status" -eq "$expected" ] || fail "$description: status $status, expected $expected ($(cat "$work/err"))"
  if [ "$expected" -ne 0 ] && [ ! -s "$work/err" ]; then fail "$description: no message on stderr"; fi
}

# Ends the test: status 1 when a check failed.
finish() {  # name of the test
  [ "$failures" -eq 0 ] || exit 1
  echo "$1: all checks passed"
}

# Points the machine's Z: drive, which leads to the host's root on a real machine, at a decoy root
# instead, so that nothing a run does through Z: can reach the rest of the host. The decoy holds a
# MARKER file (a test that deletes must find it afterwards) and, through links at their host paths,
# only the given host files and folders (which need not exist yet). The machine must exist.
point_z_into() {  # decoy folder, host paths the runs reach through Z:...
  local decoy=$1 path
  shift
  mkdir -p "$decoy" && echo r >"$decoy/MARKER"
  for path; do
    mkdir -p "$decoy$(dirname "$path")"
    ln -sfn "$path" "$decoy$path"
  done
  [ -d "$WINEPREFIX/dosdevices" ] || fail "point_z_into: there is no machine in $WINEPREFIX"
  ln -sfn "$decoy" "$WINEPREFIX/dosdevices/z:"
}

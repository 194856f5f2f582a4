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

# The machine of $WINEPREFIX as comparable text: every path below the machine folder (but the
# engines' lock files), each regular file with its mode and a digest of its bytes, each link with
# its target, and the registry files without the times of their keys (Windows, too, changes a key's
# time when a value in it comes and goes again) and without the machine's record of a restart
# request (the environment step asks for one), which belongs to the machine, not to an application.
# With --no-link-bytes a shell link (".lnk") shows its mode only: it holds the moment it was made.
machine_snapshot() {  # file to write, [--no-link-bytes]
  local link_bytes=1
  [ "${2:-}" = --no-link-bytes ] && link_bytes=0
  (cd "$WINEPREFIX" && find . -mindepth 1 ! -name .tessaly-registry.lock ! -name '.tessaly-lock-*' ! -name '*.reg' | sort |
    while IFS= read -r path; do
      if [ -L "$path" ]; then
        echo "$path -> $(readlink "$path")"
      elif [ -f "$path" ] && [ "$link_bytes" = 0 ] && [ "${path%.lnk}" != "$path" ]; then
        echo "$path $(stat -c %a "$path")"
      elif [ -f "$path" ]; then
        echo "$path $(stat -c %a "$path") $(sha256sum <"$path" | cut -c1-16)"
      else
        echo "$path/"
      fi
    done) >"$1"
  local reg
  for reg in system.reg user.reg userdef.reg; do
    echo "=== $reg" >>"$1"
    sed -e '/^#time=/d' -e 's/^\(\[.*\]\) [0-9]*$/\1/' "$WINEPREFIX/$reg" |
      awk '/^\[/ { skip = ($0 ~ /^\[Software\\\\Tessaly\\\\Machine\]/) } !skip' >>"$1"
  done
}

# The switch a resume command carries with the folder: the digest of the state saved there (HAVAL-256
# of each file's size and bytes, "-" for a missing one), without which the engine follows no state.
resume_digest_switch() {  # host folder; uses $tessaly
  local framed="" file
  for file in MainDB InstallActions; do
    if [ -f "$1/$file" ]; then framed+="$(stat -c %s "$1/$file")"$'\n'"$(cat "$1/$file"; printf x)"; framed=${framed%x}
    else framed+=$'-\n'; fi
  done
  echo "/statedigest:$("$tessaly" hash -- "$framed")"
}

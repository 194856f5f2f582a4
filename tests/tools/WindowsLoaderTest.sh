#!/usr/bin/env bash
# The Windows setup program's loader, with a stand-in engine that reports how it was started
# (TESSALY_PROBE_SETUP): the engine runs from a fresh folder below the temporary folder with the
# loader's command line, learns the setup program's path, and its exit code comes back; the folder
# is gone afterwards.
source "$(dirname "$0")/CommandTestSupport.sh"
source "$(dirname "$0")/WineSupport.sh"

wine_prefix "$work/machine"
mkdir -p "$work/machine/z/Setup Files"
cp "$TESSALY_PROBE_SETUP" "$work/machine/z/Setup Files/setup.exe"
setup=$(windows_path "$work/machine/z/Setup Files/setup.exe")

rooms=()
for code in 0 7 255; do
  wine "$setup" first "two words" /exit:$code >"$work/out" 2>"$work/err" </dev/null
  status=$?
  [ "$status" -eq "$code" ] || fail "the engine's exit code $code comes back, not $status ($(cat "$work/err"))"
  report=$(cat "$work/out")
  command_line=$(sed -n 's/^command-line=//p' <<<"$report")
  module=$(sed -n 's/^module=//p' <<<"$report")
  case "$command_line" in
    *'first "two words" /exit:'$code) ;;
    *) fail "the engine's command line is the loader's: $command_line" ;;
  esac
  [ "$(sed -n 's/^setup-program=//p' <<<"$report")" = "$setup" ] || fail "the engine learns the setup program: $report"
  [[ "$module" =~ ^C:\\.*\\[Tt]emp\\tsl[0-9a-f]{16}\\tessaly-setup-engine\.exe$ ]] ||
    fail "the engine runs from a fresh folder below the temporary folder: $module"
  room=$(dirname "$(host_path "$module")")
  [ ! -e "$room" ] || fail "the engine's folder is removed after the run: $room"
  rooms+=("$room")
done
[ "${rooms[0]}" != "${rooms[1]}" ] || fail "each run has a folder of its own"

finish windows_setup_loader

#!/usr/bin/env bash
# Resume.exe under Wine (TESSALY_RESUME_PROGRAM) with a stand-in engine that reports how it was
# started (TESSALY_PROBE_ENGINE): the engine gets /resume: with the folder, and its exit code comes
# back; wrong arguments and a missing engine end with 2 and 3.
source "$(dirname "$0")/CommandTestSupport.sh"
source "$(dirname "$0")/WineSupport.sh"

wine_prefix "$work/machine"
z=$work/machine/z
mkdir -p "$z/App Setup"
cp "$TESSALY_RESUME_PROGRAM" "$z/Resume.exe"
cp "$TESSALY_PROBE_ENGINE" "$z/App Setup/setup.exe"
engine=$(windows_path "$z/App Setup/setup.exe")

for form in '/resume:"C:\windows\temp\SAVED1"' '-RESUME:C:\windows\temp\SAVED1'; do
  expect_status 0 "the engine resumes ($form)" wine "Z:\\Resume.exe" "$engine" "$form"
  [ "$(sed -n 's/^command-line=//p' "$work/out")" = "\"$engine\" /resume:\"C:\\windows\\temp\\SAVED1\"" ] ||
    fail "the engine is started on the saved folder ($form): $(cat "$work/out")"
done
expect_status 0 "the digest goes with the folder" wine "Z:\\Resume.exe" "$engine" '/statedigest:0A1B' \
  '/resume:C:\windows\temp\SAVED1'
[ "$(sed -n 's/^command-line=//p' "$work/out")" = "\"$engine\" /resume:\"C:\\windows\\temp\\SAVED1\" /statedigest:0A1B" ] ||
  fail "the engine is started with the saved state's digest: $(cat "$work/out")"
expect_status 2 "a missing folder is a usage error" wine "Z:\\Resume.exe" "$engine"
expect_status 2 "too many texts are a usage error" wine "Z:\\Resume.exe" "$engine" '/resume:C:\x' a b c
expect_status 3 "a missing engine cannot start" wine "Z:\\Resume.exe" 'Z:\nothing\setup.exe' '/resume:C:\x'

finish windows_resume_program

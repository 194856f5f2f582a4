#!/usr/bin/env bash
# Makes the pristine 32-bit Wine prefix that the Windows tests copy (tests/tools/WineSupport.sh),
# once: a finished template is kept. Usage: MakeWineTemplate.sh FOLDER
set -euo pipefail
template=$1
[ -f "$template/.tessaly-template" ] && exit 0
mkdir -p "$(dirname "$template")"
# One maker at a time; the others wait for its template.
exec 9>"$template.lock"
flock 9
[ -f "$template/.tessaly-template" ] && exit 0
building="$template.building"
rm -rf "$building"
export WINEPREFIX="$building" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot --init >/dev/null 2>&1
wineserver --wait
# A new prefix's drive Z: is the host's root folder. No copy may keep it: each test points Z: into
# its own folder.
rm -f "$building/dosdevices/z:"
touch "$building/.tessaly-template"
rm -rf "$template"
mv "$building" "$template"

#!/usr/bin/env bash
# Copies the pristine Wine prefix TEMPLATE (tests/tools/MakeWineTemplate.sh) to FOLDER/prefix, with
# its drive Z: pointing to FOLDER/z, never to the host's root. The system's libraries (most of a
# prefix's 600 MB) are shared with the template as hard links: nothing writes into them in place.
# Everything else, which Wine and the programs change, is copied.
# Usage: CopyWinePrefix.sh TEMPLATE FOLDER
set -euo pipefail
template=$1 folder=$2
[ -f "$template/.tessaly-template" ] || { echo "$template is no Wine prefix template" >&2; exit 1; }
prefix=$folder/prefix
shared=(drive_c/windows/system32 drive_c/windows/winsxs)
rm -rf "$prefix"
mkdir -p "$folder/z" "$prefix"
excludes=()
for part in "${shared[@]}"; do excludes+=(--exclude="./$part"); done
tar -C "$template" "${excludes[@]}" -cf - . | tar -C "$prefix" -xf -
for part in "${shared[@]}"; do cp -al "$template/$part" "$prefix/$part"; done
rm -f "$prefix/.tessaly-template"
ln -s "$folder/z" "$prefix/dosdevices/z:"

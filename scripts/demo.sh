#!/usr/bin/env bash
# The main job on a fresh machine: builds Tessaly, creates a fresh machine folder and shows the
# toolbox at work on it. Set WINEPREFIX to choose the folder; by default a new temporary one is used.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
tessaly=build/release/tools/tessaly/tessaly

export WINEPREFIX="${WINEPREFIX:-$(mktemp -d /tmp/tessaly-machine-XXXXXX)/machine}"
echo "== machine folder: $WINEPREFIX"
"$tessaly" machine init
"$tessaly" reg add 'HKLM\Software\Tessaly Demo' /v Greeting /t REG_SZ /d 'Hello from Tessaly' /f
"$tessaly" reg add 'HKLM\Software\Tessaly Demo' /v Answer /t REG_DWORD /d 42 /f
"$tessaly" reg query 'HKLM\Software\Tessaly Demo'
"$tessaly" reg query 'HKLM\Software\Microsoft\Windows NT\CurrentVersion' /v ProductName
echo "== a condition as the engine evaluates it on this machine"
"$tessaly" eval "FolderExists('%ProgramFiles%') and '%OSVersion%' = 'XP'"
"$tessaly" eval "RegParam('HKLM\Software\Tessaly Demo', 'Answer', '0') + 1"
echo "== a setup program and a .xop package made from the sample project"
packed="$(mktemp -d /tmp/tessaly-packed-XXXXXX)"
# The engine that ships is the stripped one: the package must start within its first 524272 bytes.
strip -o "$packed/engine" build/release/tools/setup/tessaly-setup
"$tessaly" pack examples/hello --stub "$packed/engine" --output "$packed/out"
ls -l "$packed/out"

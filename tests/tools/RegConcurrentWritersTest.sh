#!/usr/bin/env bash
# Several "tessaly reg add" processes writing one machine at the same time: every value each of them
# added is there afterwards, in both registry files they wrote, and no temporary file is left.
# Usage: RegConcurrentWritersTest.sh PATH-TO-TESSALY [WRITERS] [VALUES-PER-WRITER]
tessaly=$1
writers=${2:-4}
values=${3:-25}
source "$(dirname "$0")/CommandTestSupport.sh"
export WINEPREFIX="$work/machine"
unset TESSALY_MSGBOX_ANSWERS TESSALY_MSGBOX_LOG

expect_status 0 "machine init" "$tessaly" machine init

# Each writer adds its own values, alternating between HKLM (system.reg) and HKCU (user.reg), one
# process per value; a failed add is written to the writer's error file.
writer() {  # number
  local i root
  for ((i = 0; i < values; i++)); do
    root=HKLM; ((i % 2)) && root=HKCU
    "$tessaly" reg add "$root\\Software\\Concurrent" /v "w$1-v$i" /t REG_DWORD /d "$i" /f \
      >/dev/null 2>>"$work/errors-$1" </dev/null || echo "w$1-v$i failed" >>"$work/errors-$1"
  done
}
start=${EPOCHREALTIME/./}
for ((w = 0; w < writers; w++)); do writer "$w" & done
wait
elapsed=$(( (${EPOCHREALTIME/./} - start) / 1000 ))

for ((w = 0; w < writers; w++)); do
  [ -s "$work/errors-$w" ] && fail "writer $w: $(head -3 "$work/errors-$w")"
done
for root in HKLM HKCU; do
  "$tessaly" reg query "$root\\Software\\Concurrent" >"$work/$root.out" 2>&1 </dev/null
done
missing=0
for ((w = 0; w < writers; w++)); do
  for ((i = 0; i < values; i++)); do
    root=HKLM; ((i % 2)) && root=HKCU
    grep -q "^    w$w-v$i    REG_DWORD    $(printf '0x%08x' "$i")\$" "$work/$root.out" || missing=$((missing + 1))
  done
done
[ "$missing" -eq 0 ] || fail "$missing of $((writers * values)) values lost"
leftovers=$(find "$WINEPREFIX" -maxdepth 1 -name "*.tmp")
[ -z "$leftovers" ] || fail "temporary files left: $leftovers"
echo "$writers writers x $values values: $((writers * values - missing)) kept, ${elapsed} ms"
finish "reg concurrent writers"

#!/usr/bin/env bash
# docs/project-format.md is what `tessaly schema` prints from the schema the engine binds: a change
# of the database classes shows here until the reference is made again
# (`tessaly schema >docs/project-format.md`).
# Arguments: the tessaly program, the reference.
tessaly=$1 reference=$2
source "$(dirname "$0")/CommandTestSupport.sh"

expect_status 0 "schema" "$tessaly" schema
cmp -s "$work/out" "$reference" ||
  fail "docs/project-format.md differs from 'tessaly schema': $(diff "$reference" "$work/out" | head -20)"
for element in xo2project variables var components component files file registry reg features feature \
  installtypes installtype plugins plugin silentsettings; do
  grep -q "^## \`<$element>\`" "$work/out" || fail "the reference lacks <$element>"
done
grep -q '| `flags` | comma-separated, any of .*`reg_font`' "$work/out" || fail "the reference lacks the file flags"
finish "schema reference"

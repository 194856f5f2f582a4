# Sums the setup program's symbols per subsystem folder.
# Input: first each library's "nm --defined-only" listing, in files named "FOLDER@N" (which folder
# defines which symbol), then the program's "nm --defined-only --size-sort -S" listing, in a file
# named "program". The variable `total` is the stripped program's size in bytes.
#
# A symbol belongs to the folder whose library defines it. Link-time optimisation keeps functions
# out of line that the libraries' own code had inlined, so a name the libraries lack is charged by
# its namespace: tessaly::host is platform/, tessaly::ui is ui/, and a name in an anonymous
# namespace goes with the library that defines other names of its class or function.
function hex(text,    value, i) {
  value = 0
  text = tolower(text)
  for (i = 1; i <= length(text); i++) value = value * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
  return value
}
# Link-time optimisation renames local copies ("name.lto_priv.0", ".constprop.0", ".isra.0",
# ".part.0", ".cold"): the name before the first dot is the one the library defined.
function base(name) {
  sub(/\..*/, "", name)
  return name
}
function isStandardLibrary(name) {
  return name ~ /^_ZN?K?(St|Ss|Sa|Si|So|9__gnu_cxx)/ || name ~ /^_ZT[VIS](St|N?St)/
}
# The first name inside tessaly's anonymous namespace ("MainSequence" of
# _ZN7tessaly12_GLOBAL__N_112MainSequence5StepsEv); empty for other names.
function anonymousScope(name,    rest, length_) {
  if (!match(name, /^_ZNK?7tessaly12_GLOBAL__N_1L?/)) return ""
  rest = substr(name, RSTART + RLENGTH)
  if (!match(rest, /^[0-9]+/)) return ""
  length_ = substr(rest, 1, RLENGTH) + 0
  return substr(rest, RLENGTH + 1, length_)
}
function groupOf(name,    scope) {
  if (name in owner) return owner[name]
  if (isStandardLibrary(name)) return "C++ library templates"
  if (name ~ /^_ZN?K?7tessaly4host/) return "platform"
  if (name ~ /^_ZN?K?7tessaly2ui/) return "ui"
  scope = anonymousScope(name)
  if (scope != "" && (scope in scopeOwner)) return scopeOwner[scope]
  if (name ~ /^_Z.*7tessaly/) return "tessaly, anonymous namespaces"
  if (name == "main") return "tools/setup"
  return "C and C++ runtime"
}
FNR == 1 {
  file = FILENAME
  sub(/.*\//, "", file)
  folder = file
  sub(/@.*/, "", folder)
}
file != "program" {
  if (NF < 3 || isStandardLibrary($3)) next
  if (!($3 in owner)) owner[$3] = folder
  scope = anonymousScope($3)
  if (scope != "" && !(scope in scopeOwner)) scopeOwner[scope] = folder
  next
}
# Zero-filled data (.bss) takes no room in the file.
NF >= 4 && $3 !~ /^[bB]$/ {
  bytes = hex($2)
  size[groupOf(base($4))] += bytes
  counted += bytes
}
END {
  count = 0
  for (group in size) names[++count] = group
  # Largest first; a dozen groups need no better sort.
  for (i = 1; i <= count; i++) {
    for (j = i + 1; j <= count; j++) {
      if (size[names[j]] > size[names[i]]) { swap = names[i]; names[i] = names[j]; names[j] = swap }
    }
  }
  printf "Size per subsystem (code and data of its symbols):\n"
  for (i = 1; i <= count; i++) printf "  %-30s %8d bytes\n", names[i], size[names[i]]
  if (total > counted) printf "  %-30s %8d bytes\n", "headers, tables, padding", total - counted
}

// 8.3 short names, as GetShortPathNameA reports them.
//
// A name that already is a valid 8.3 name (one to eight characters, optionally a dot and one to
// three more, none of them a space or one of "*+,/:;<=>?[\]| and the like) is its own short name.
// Every other name gets a made-up one, built the way Wine builds them:
//
//   up to 4 characters of the name before its last dot (spaces and dots dropped, other characters
//   not allowed in 8.3 names replaced by "_", letters upper-cased), "~" up to 5 characters, then 3
//   characters of a 15-bit hash of the upper-cased name in the alphabet "A"-"Z", "0"-"5", then "."
//   and up to 3 characters of the extension. "Program Files" becomes "PROG~XXX".
//
// The host keeps no short names, so they are computed from the folder's contents: the same folder
// always gives the same short names. Within one folder they are unique: when two long names (or a
// long name and an existing 8.3 name) meet on one short name, the long names are served in their
// case-insensitive order and each later one takes the next free hash value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessaly::host {

// True when `name` (ANSI) is a valid 8.3 name, so that it needs no short name of its own.
bool IsValidShortName(std::string_view name);

// True when `name` has the form of a made-up short name ("PROG~XXX.EXT", in any case), so that it
// may stand for a long name of its folder.
bool IsMangledShortName(std::string_view name);

// The short name of `name` for the given attempt (0 first; each further attempt the next hash
// value), before any check for uniqueness.
std::string MangledShortName(std::string_view name, unsigned attempt);

// The short names of all entries of one folder, in the order of `names` (ANSI): valid 8.3 names
// stay as they are; the others get unique made-up names.
std::vector<std::string> AssignShortNames(const std::vector<std::string>& names);

}  // namespace tessaly::host

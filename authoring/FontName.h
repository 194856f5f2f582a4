// The name of a TrueType or OpenType font, read from the font's own 'name' table: the bare full
// name. The package's file information carries it as it stands; the engine adds " (TrueType)" for
// a ".ttf" target when it registers the font.
//
// Fonts come from outside, so every offset and length is checked against the data: a damaged or
// hostile file gives "no name", never a read outside it.
#pragma once

#include <optional>
#include <string>

#include "support/PEVersion.h"

namespace tessaly::builder {

// The full name (name 4, else the family name 1) in ANSI text of code page 1252, preferring the
// Windows Unicode record in US English; empty when the data are no font or carry no usable name.
std::optional<std::string> ReadFontFullName(ByteSource& source);

}  // namespace tessaly::builder

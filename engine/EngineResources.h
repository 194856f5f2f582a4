// The resources the engine program carries: the unpacker library ("UNPACK") and the main icon
// ("MAINICON").
//
// A Linux ELF has no resource section as a Windows program has, so the files are linked into the
// program's read-only data at build time: EngineResources.cpp includes each file byte for byte
// with the assembler's .incbin directive (the file's path comes from the build), between a start
// and an end symbol, and this table names them. Nothing is unpacked or copied at start-up. The
// unpacker library is carried as a raw deflate stream: its first lookup decodes it and keeps the
// result for the run; every other lookup answers a view of the bytes in the program image.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tessaly {

// Resource types (RT_*).
inline constexpr uint32_t kRcDataResource = 10;     // RT_RCDATA
inline constexpr uint32_t kGroupIconResource = 14;  // RT_GROUP_ICON

// The bytes of the resource `name` (compared without regard to case) of `type`; empty when the
// program does not carry it.
std::optional<std::string_view> FindEngineResource(std::string_view name, uint32_t type);

}  // namespace tessaly

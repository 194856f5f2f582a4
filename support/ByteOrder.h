// Little-endian integers in byte buffers, the byte order of every stored format the engine and its
// tools read and write: packages, cabinets, PE files, bitmaps, shell links. Bounds are the
// caller's: each function touches exactly the two or four bytes at the place it is given. They are
// always inlined: each compiles to one move, which the size-optimised engine would otherwise call,
// the cipher's block loop included.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessaly {

[[gnu::always_inline]] constexpr uint16_t LoadLe16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

[[gnu::always_inline]] constexpr uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

[[gnu::always_inline]] constexpr void StoreLe16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

[[gnu::always_inline]] constexpr void StoreLe32(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

// The same over text that holds bytes; a char is read as unsigned, never sign-extended.
[[gnu::always_inline]] inline uint16_t LoadLe16(std::string_view bytes, size_t offset) {
  return LoadLe16(reinterpret_cast<const uint8_t*>(bytes.data()) + offset);
}

[[gnu::always_inline]] inline uint32_t LoadLe32(std::string_view bytes, size_t offset) {
  return LoadLe32(reinterpret_cast<const uint8_t*>(bytes.data()) + offset);
}

[[gnu::always_inline]] inline void StoreLe16(std::string& bytes, size_t offset, uint16_t value) {
  StoreLe16(reinterpret_cast<uint8_t*>(bytes.data()) + offset, value);
}

[[gnu::always_inline]] inline void StoreLe32(std::string& bytes, size_t offset, uint32_t value) {
  StoreLe32(reinterpret_cast<uint8_t*>(bytes.data()) + offset, value);
}

// A little-endian number of any width up to eight bytes, as registry data of a short DWORD holds.
inline uint64_t LoadLeUpTo64(std::string_view bytes) {
  uint64_t value = 0;
  for (size_t i = std::min<size_t>(bytes.size(), 8); i-- > 0;)
    value = value << 8 | static_cast<uint8_t>(bytes[i]);
  return value;
}

inline void AppendLe16(std::string& out, uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

inline void AppendLe32(std::string& out, uint32_t value) {
  AppendLe16(out, static_cast<uint16_t>(value));
  AppendLe16(out, static_cast<uint16_t>(value >> 16));
}

}  // namespace tessaly

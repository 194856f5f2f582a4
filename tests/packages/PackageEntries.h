// Files for the packages the tests build: an archive file of the cabinet with a fixed date and time.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "authoring/PackageWriter.h"

namespace tessaly::test {

inline builder::PackageEntry Entry(std::string name, std::string content, uint16_t attributes = 0x20,
                                   uint16_t date = 0x5A21, uint16_t time = 0x6000) {
  builder::PackageEntry entry;
  entry.file.name = std::move(name);
  entry.file.size = static_cast<uint32_t>(content.size());
  entry.file.date = date;
  entry.file.time = time;
  entry.file.attributes = attributes;
  entry.content = std::move(content);
  return entry;
}

}  // namespace tessaly::test

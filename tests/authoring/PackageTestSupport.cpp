#include "tests/authoring/PackageTestSupport.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "packages/Cipher.h"
#include "support/ByteOrder.h"

namespace tessaly::builder::testing {

namespace {

constexpr size_t kMarkerWindow = 65536;
constexpr size_t kSearchLimit = 524272;

struct ParsedCabinet {
  std::string bytes;
  std::string nextName;
  struct Folder {
    uint32_t start;
    uint16_t blocks;
    bool data = false;
  };
  std::vector<Folder> folders;
  uint8_t dataReserve = 0;
};

// Reads the standard cabinet layout: the folder count, file count and flags sit at offsets 26, 28
// and 30. Flag 4 adds the reserve sizes, flag 1 a previous-cabinet name and disk, and flag 2 the
// next cabinet's name and disk.
ParsedCabinet Parse(std::string bytes) {
  ParsedCabinet cabinet;
  cabinet.bytes = std::move(bytes);
  const std::string& b = cabinet.bytes;
  const uint16_t folders = LoadLe16(b, 26), files = LoadLe16(b, 28), flags = LoadLe16(b, 30);
  size_t at = 36;
  uint8_t folderReserve = 0;
  if (flags & 4) {
    const uint16_t headerReserve = LoadLe16(b, 36);
    folderReserve = static_cast<uint8_t>(b[38]);
    cabinet.dataReserve = static_cast<uint8_t>(b[39]);
    at = 40 + headerReserve;
  }
  auto readString = [&]() {
    const std::string text = b.substr(at, b.find('\0', at) - at);
    at += text.size() + 1;
    return text;
  };
  if (flags & 1) {
    readString();
    readString();
  }
  if (flags & 2) {
    cabinet.nextName = readString();
    readString();
  }
  for (uint16_t i = 0; i < folders; ++i) {
    cabinet.folders.push_back({LoadLe32(b, at), LoadLe16(b, at + 4)});
    at += 8 + folderReserve;
  }
  for (uint16_t i = 0; i < files; ++i) {
    const uint16_t folder = LoadLe16(b, at + 8);
    at += 16;
    const std::string name = readString();
    if (name.rfind("data\\", 0) != 0) continue;
    size_t index = folder;
    // A file continued from the previous cabinet (0xFFFD, or 0xFFFF for one continued both ways)
    // lies in this cabinet's first folder. One continued into the next cabinet (0xFFFE) lies in
    // its last folder.
    if (folder == 0xFFFD || folder == 0xFFFF) index = 0;
    if (folder == 0xFFFE) index = cabinet.folders.size() - 1;
    cabinet.folders[index].data = true;
  }
  return cabinet;
}

}  // namespace

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

std::optional<PackageTrailerFields> FindTrailer(const std::string& bytes) {
  const size_t window = std::min(bytes.size(), kMarkerWindow);
  const size_t start = bytes.size() - window;
  const size_t found = bytes.rfind("XOPEND");
  // The marker must be the last one in the file, lie inside the final window and have 16 bytes of
  // fields before it.
  if (found == std::string::npos || found < start || found < 16) return std::nullopt;
  PackageTrailerFields fields;
  fields.packageSize = LoadLe32(bytes, found - 16);
  fields.presetupSize = LoadLe32(bytes, found - 12);
  fields.dataSize = LoadLe32(bytes, found - 8);
  fields.flags = LoadLe32(bytes, found - 4);
  fields.markerEnd = found + 6;
  return fields;
}

std::vector<std::string> ExtractCabinets(const std::string& packagePath, const std::string& folder,
                                         const std::optional<std::string>& password) {
  const auto package = ReadFile(packagePath);
  if (!package) return {};
  const auto trailer = FindTrailer(*package);
  if (!trailer) return {};
  const char key = (trailer->flags & 1) ? static_cast<char>(0xE7) : 0;
  std::string signature("MSCF\0\0\0\0", 8);
  for (char& c : signature) c = static_cast<char>(c ^ key);
  const size_t start = package->substr(0, kSearchLimit).find(signature);
  if (start == std::string::npos) return {};

  std::vector<ParsedCabinet> cabinets;
  std::vector<std::string> names;
  // The first cabinet ends where the trailer's fields begin, 22 bytes before markerEnd: the 6-byte
  // marker plus 16 bytes of fields.
  std::string bytes = package->substr(start, trailer->markerEnd - 22 - start);
  std::string name = std::filesystem::path(packagePath).filename().string();
  const std::filesystem::path source = std::filesystem::path(packagePath).parent_path();
  for (;;) {
    for (char& c : bytes) c = static_cast<char>(c ^ key);
    cabinets.push_back(Parse(std::move(bytes)));
    names.push_back(name);
    if (cabinets.back().nextName.empty()) break;
    name = cabinets.back().nextName;
    // Later cabinets are separate files beside the package, each named by its predecessor; a
    // missing one fails the whole extraction.
    const auto next = ReadFile((source / name).string());
    if (!next) return {};
    bytes = *next;
  }

  if (password) {
    CipherContext context;
    CipherInit(context, CipherKey::FromText(*password));
    for (ParsedCabinet& cabinet : cabinets) {
      for (const ParsedCabinet::Folder& f : cabinet.folders) {
        size_t at = f.start;
        for (uint16_t block = 0; block < f.blocks; ++block) {
          // Each block has an 8-byte header with the payload size at bytes 4 and 5. Every block is
          // stepped over, but only those of data folders are deciphered, in place, all through one
          // context.
          const uint16_t size = LoadLe16(cabinet.bytes, at + 4);
          auto* payload =
              reinterpret_cast<uint8_t*>(cabinet.bytes.data() + at + 8 + cabinet.dataReserve);
          if (f.data) CipherDecrypt(context, payload, payload, size);
          at += 8 + cabinet.dataReserve + size;
        }
      }
    }
  }
  std::vector<std::string> paths;
  for (size_t i = 0; i < cabinets.size(); ++i) {
    const std::string path = (std::filesystem::path(folder) / names[i]).string();
    if (!WriteFile(path, cabinets[i].bytes)) return {};
    paths.push_back(path);
  }
  return paths;
}

}  // namespace tessaly::builder::testing

// The unpacker's cabinet file layer and its walk over a set, as the engine drives it: the first
// byte chooses the scrambling, whether files are written, whether a cipher callback runs and how
// the cabinet questions are answered; the rest is the package file, and up to two later cabinets
// of its set after the separator "NEXTCAB!". Every name the walk offers must stay inside its
// folder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "packages/unpack/UnpackInternal.h"

using namespace tessaly;

namespace {

constexpr std::string_view kSeparator = "NEXTCAB!";

uint8_t gFlags = 0;
std::string gFolder;  // the cabinets' folder, with its trailing slash

void WriteFile(const std::string& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) fuzz::Fail("cannot write " + path);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

int32_t TESSALY_CALL Notify(int32_t type, void* record) {
  switch (type) {
    case TESSALY_UNPACK_COPY_FILE: {
      auto* file = static_cast<TessalyUnpackFile*>(record);
      if (!unpack_entry_name_is_safe(reinterpret_cast<const char*>(file->name))) {
        fuzz::Fail("a name that leaves its folder was offered");
      }
      if (!(gFlags & 2)) return TESSALY_UNPACK_SKIP;
      std::snprintf(file->path, sizeof file->path, "%sout", gFolder.c_str());
      return TESSALY_UNPACK_EXTRACT;
    }
    case TESSALY_UNPACK_PROGRESS: {
      const auto* chunk = static_cast<const TessalyUnpackChunk*>(record);
      if (chunk->chunk <= 0 || chunk->written > chunk->size) fuzz::Fail("a chunk beyond the file's size");
      return 1;
    }
    case TESSALY_UNPACK_NEED_CABINET:
      // Answered with the same folder: the walk must give up by itself.
      return (gFlags & 4) ? 1 : TESSALY_UNPACK_STOP;
    default:
      return 1;
  }
}

void TESSALY_CALL Decrypt(void* buffer, int32_t count) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  for (int32_t i = 0; i < count; ++i) bytes[i] ^= 0x5A;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool opened = (fuzz::OpenScratchMachine(), true);
  (void)opened;
  if (size < 1) return 0;
  gFlags = data[0];
  gFolder = fuzz::ScratchFolder() + "/";
  std::string_view rest = fuzz::AsText(data + 1, size - 1);
  const char* names[] = {"pack", "pack-2.cab", "pack-3.cab"};
  for (const char* name : names) {
    const size_t cut = rest.find(kSeparator);
    WriteFile(gFolder + name, rest.substr(0, cut));
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + kSeparator.size());
  }
  if (unpack_open((gFolder + "pack").c_str(), (gFlags & 1) ? -1 : 0)) {
    unpack_enumerate(Notify, (gFlags & 8) ? Decrypt : nullptr);
  }
  unpack_close();
  return 0;
}

// The version resource of a PE image, as FileVersion and the evaluator read it.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "support/PEVersion.h"

using namespace tessaly;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryByteSource source(fuzz::AsText(data, size));
  const bool module = IsWin32Module(source);
  const std::optional<FixedFileVersion> version = ReadFixedFileVersion(source);
  if (version && !module) fuzz::Fail("a version from a file that is no PE image");
  if (version) (void)version->Text();
  return 0;
}

// The trailer at the end of a package file, as the engine finds it before it trusts the package.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "packages/PackageContainer.h"
#include "support/PEVersion.h"

using namespace tessaly;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view file = fuzz::AsText(data, size);
  MemoryByteSource source(file);
  const std::optional<FoundTrailer> found = FindPackageTrailer(source);
  if (!found) return 0;
  if (found->tail + kPackageTrailerSize > file.size()) fuzz::Fail("a trailer before the file");
  if (found->tail + kPackageMarker.size() > kMarkerSearchWindow) fuzz::Fail("a marker outside the window");
  // The marker starts tail bytes plus its own length before the end of the input: with 100 bytes,
  // a tail of 10 and an 8-byte marker, it starts at 82.
  const size_t markerAt = file.size() - found->tail - kPackageMarker.size();
  if (file.substr(markerAt, kPackageMarker.size()) != kPackageMarker) fuzz::Fail("no marker there");
  // Searching from one past the marker's start also finds a later copy that overlaps it; the
  // marker found must be the last one in the input.
  if (file.find(kPackageMarker, markerAt + 1) != std::string_view::npos) {
    fuzz::Fail("a later marker was passed over");
  }
  (void)found->ExpectedFileSize();
  return 0;
}

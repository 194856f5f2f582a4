// Small Windows PE images built in memory, for the tests that read version resources and probe
// modules. The layout is the minimal one Windows accepts: a DOS header, the PE header, one ".rsrc"
// section holding a resource tree type -> name -> language -> VS_VERSION_INFO.
#pragma once

#include <cstdint>
#include <string>

namespace tessaly::test {

struct PEFixtureOptions {
  bool pe32Plus = false;              // a 64-bit image (optional header magic 0x20B)
  bool withVersion = true;            // without it the resource tree holds an RT_ICON only
  uint32_t versionName = 1;           // the resource name (VS_VERSION_INFO is 1)
  uint32_t signature = 0xFEEF04BD;    // VS_FIXEDFILEINFO's signature
  uint32_t fileVersionMS = 0x00010002;
  uint32_t fileVersionLS = 0x00030004;
};

// The bytes of a PE image with the given version.
std::string BuildPEImage(const PEFixtureOptions& options = {});

// File offsets inside BuildPEImage's result, for tests that damage an image.
inline constexpr uint32_t kPEHeaderOffset = 0x80;
inline constexpr uint32_t kPEResourceFileOffset = 0x200;

}  // namespace tessaly::test

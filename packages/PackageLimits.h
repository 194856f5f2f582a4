// The limits that the setup program and the package builder must agree on.
//
// The engine looks for its own package's cabinet only within the first kCabinetSearchLimit bytes
// of the setup program, so the program itself must leave room for it: the build fails a stripped
// setup program above kSetupProgramSizeLimit, and the package builder refuses such a stub. CMake
// reads both numbers from this file, so they are written once.
#pragma once

#include <cstdint>

namespace tessaly {

inline constexpr uint32_t kCabinetSearchLimit = 524272;
inline constexpr uint32_t kSetupProgramSizeLimit = 460800;  // 450 KB

// Texts by which the package builder knows a setup program without a package: the engine's usage
// line, or, in an optimised build, the line its loader (which carries the engine deflated) prints
// when the engine it carries will not decode.
inline constexpr char kEngineUsageMark[] = "Usage: tessaly-setup";
inline constexpr char kLoaderMark[] = "tessaly-setup: the engine this setup program carries";

}  // namespace tessaly

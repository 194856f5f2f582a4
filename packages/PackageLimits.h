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

}  // namespace tessaly

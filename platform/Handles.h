// The opaque handles of the host layer.
//
// Handles are pointer-sized numbers, as on Windows, so that they travel unchanged through plug-in
// parameters (intptr_t) and records. 0 is "none" for every kind.
#pragma once

#include <cstdint>

namespace tessaly::host {

using WindowHandle = uintptr_t;  // HWND
using ModuleHandle = uintptr_t;  // HMODULE / HINSTANCE
using IconHandle = uintptr_t;    // HICON
using HookHandle = uintptr_t;    // HHOOK
using ThreadId = uint32_t;       // a thread's identity number; 0 is none

}  // namespace tessaly::host

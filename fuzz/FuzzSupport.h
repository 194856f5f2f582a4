// What the fuzz targets share: a scratch machine folder and the splitting of an input into parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::fuzz {

// Opens a fresh machine in a new temporary folder (under $TMPDIR) as the process's machine and
// removes its Z: drive, so that no Windows path a target builds from its input reaches the host
// outside that folder. The folder is removed when the process exits normally. Aborts when the
// machine cannot be made: a target must never fall back to the user's own machine.
void OpenScratchMachine();

// The scratch machine's folder (host path); empty before OpenScratchMachine.
const std::string& ScratchFolder();

// The input as text.
inline std::string_view AsText(const uint8_t* data, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// The parts of `text` between the bytes `separator`; an empty text has one empty part.
std::vector<std::string_view> SplitAt(std::string_view text, char separator);

// Stops the run with a message when an invariant a target checks does not hold; libFuzzer then
// saves the input as a crash.
[[noreturn]] void Fail(std::string_view what);

}  // namespace tessaly::fuzz

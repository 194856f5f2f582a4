// A decoder for raw deflate streams: how the engine stores the larger resources it carries (the
// unpacker library), so that they take about half the room in the setup program. It is small on
// purpose: one bit at a time, no tables beyond the code lengths, as the resources are tens of
// kilobytes and decoded once per run.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

// The bytes `deflated` decodes to; nothing when the stream is damaged, ends early, or would decode
// to more than `maxSize` bytes.
std::optional<std::string> InflateRaw(std::string_view deflated, size_t maxSize);

}  // namespace tessaly

// A decoder for raw deflate streams: how the engine stores the larger resources it carries (the
// unpacker library), so that they take about half the room in the setup program. The decoder
// itself is C (support/RawInflate.h), shared with the Windows setup program's loader.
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

// Shaping a window by a transparent colour: the region of a bitmap's pixels of any other colour.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/Region.h"
#include "ui/Bitmap.h"

namespace tessaly::ui {

// Rectangles go into a batch that becomes a region and joins the result whenever it is full, as
// the system's region calls take them.
inline constexpr size_t kRegionBatchSize = 2000;

// The region of the pixels in rows top .. top + height - 1 and columns left .. left + width - 1 of
// the bitmap whose low 24 bits differ from `colour` (0xRRGGBB), in coordinates relative to (left,
// top). Each run of such pixels in a row is one rectangle one row high. Pixels outside the bitmap
// count as transparent. Empty when there is no bitmap or no pixel differs from the colour (the
// window then stays unshaped).
std::optional<host::Region> RegionFromBitmap(const Bitmap* bitmap, int32_t left, int32_t top,
                                             uint32_t colour, int32_t height, int32_t width);

}  // namespace tessaly::ui

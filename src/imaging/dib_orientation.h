// Turning a stored picture upright by its Exif orientation: the eight mirrorings and quarter
// turns (1 none, 2 mirror left-right, 3 turn 180 degrees, 4 flip top-bottom, 5 transpose,
// 6 turn 90 degrees clockwise, 7 transverse, 8 turn 270 degrees clockwise) on every bit depth a
// Dib holds. Pixels are moved, never resampled, so the result is exact.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/dib.h"

namespace pelmora {

// A new bitmap holding `stored` as it is meant to be seen. Orientations 5 to 8 exchange width
// and height and the horizontal and vertical resolution. The colour table, bit count and
// colours used are kept. Null for an orientation outside 1 to 8 or when memory runs out.
std::unique_ptr<Dib> UprightCopy(const Dib& stored, uint16_t orientation);

}  // namespace pelmora

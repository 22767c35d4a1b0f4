// The Exif orientation (TIFF tag 274): how the stored rows and columns of a picture relate to the
// picture as it is meant to be seen. 1 is upright; 2 to 8 ask the reader to mirror, flip or turn
// the stored pixels. Any other value (0, 9, 65535 are met in the wild) means nothing and counts
// as upright.
#pragma once

#include <cstdint>

namespace pelmora {

inline constexpr uint16_t kOrientationUpright = 1;

// Whether the value is one of the eight orientations.
constexpr bool IsExifOrientation(uint32_t value) { return value >= 1 && value <= 8; }

// Orientations 5 to 8 exchange the axes: the upright picture is as wide as the stored one is
// high.
constexpr bool OrientationSwapsAxes(uint16_t orientation) {
  return orientation >= 5 && orientation <= 8;
}

}  // namespace pelmora

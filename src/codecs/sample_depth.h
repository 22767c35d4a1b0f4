// Sample depth reduction shared by the readers that open files of more than 8 bits per sample:
// every reader maps a 16-bit sample to 8 bits by the same rounding, so one file reads to the
// same pixels whatever its format.
#pragma once

#include <cstdint>

namespace pelmora {

// Nearest 8-bit level of a 16-bit sample: (v x 255 + 32767) div 65535.
constexpr uint8_t NarrowSample16(uint32_t value) {
  return static_cast<uint8_t>((value * 255u + 32767u) / 65535u);
}

// A floating-point sample (0 black, 1 white) clamped to 0..1 and scaled to the nearest level;
// not-a-number reads as 0.
inline uint8_t NarrowSampleFloat(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 1.0f) return 255;
  return static_cast<uint8_t>(value * 255.0f + 0.5f);
}

}  // namespace pelmora

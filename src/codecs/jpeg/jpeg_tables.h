// Fixed tables of the JPEG baseline process: the zigzag order, the example quantisation tables of
// T.81 Annex K, and the quality rule that scales them.
#pragma once

#include <array>
#include <cstdint>

namespace pelmora::jpeg {

// Natural (row-major) index of each zigzag position; 16 extra entries point at the last
// coefficient so that a run past position 63 stays inside a block.
extern const std::array<uint8_t, 80> kZigzagToNatural;
// Zigzag position of each natural index.
extern const std::array<uint8_t, 64> kNaturalToZigzag;

// Annex K.1 (luminance) and K.2 (chrominance), natural order.
extern const std::array<uint16_t, 64> kLuminanceBase;
extern const std::array<uint16_t, 64> kChrominanceBase;

// Scale of the base tables for a quality: 1.0 at 0, 0.0001 at 100 and above, otherwise
// 10 - 4.958675 log10(q).
double QualityScale(int quality);
// The 64 entries in zigzag order: base x scale rounded half to even, clamped to 1..255.
std::array<uint16_t, 64> ScaledQuantTable(const std::array<uint16_t, 64>& base, int quality);

}  // namespace pelmora::jpeg

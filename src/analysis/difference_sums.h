// Squared differences of two rows of 24-bit pixels, the inner loop of the similarity measure.
// For every pixel with signed differences dB, dG, dR: rgb += dR² + dG² + dB² and
// gray += (dR + dG + dB)².
//
// The measure keeps both sums in doubles. Every term is an integer and a bitmap can hold at most
// 2^31 bytes, so both sums stay below 2^49 and a double would add them without rounding: 64-bit
// integers give the very same values and let the loop run on packed integers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pelmora {

struct DifferenceSums {
  uint64_t rgb = 0;
  uint64_t gray = 0;
};

// Adds the sums of `pixels` pixels of rows a and b (3 bytes each, blue, green, red), on the
// fastest path the processor offers.
void AddRowDifferences(const uint8_t* a, const uint8_t* b, size_t pixels, DifferenceSums& sums);

// The paths, for tests and benchmarks: one pixel at a time (the reference), and packed with
// AVX2 or AVX-512. All give the same sums.
enum class DifferencePath { kPlain, kAvx2, kAvx512 };
bool DifferencePathAvailable(DifferencePath path);
// Uses the given path (the plain one when the processor lacks it).
void AddRowDifferencesWith(DifferencePath path, const uint8_t* a, const uint8_t* b, size_t pixels,
                           DifferenceSums& sums);

}  // namespace pelmora

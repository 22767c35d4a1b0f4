#include "analysis/difference_sums.h"

namespace pelmora {

void AddRowDifferencesPlain(const uint8_t* a, const uint8_t* b, size_t pixels,
                            DifferenceSums& sums) {
  uint64_t rgb = 0, gray = 0;
  for (size_t i = 0; i < pixels; ++i, a += 3, b += 3) {
    const int db = a[0] - b[0], dg = a[1] - b[1], dr = a[2] - b[2];
    rgb += static_cast<uint64_t>(dr * dr + dg * dg + db * db);
    const int s = dr + dg + db;
    gray += static_cast<uint64_t>(s * s);
  }
  sums.rgb += rgb;
  sums.gray += gray;
}

void AddRowDifferences(const uint8_t* a, const uint8_t* b, size_t pixels, DifferenceSums& sums) {
  AddRowDifferencesPlain(a, b, pixels, sums);
}

}  // namespace pelmora

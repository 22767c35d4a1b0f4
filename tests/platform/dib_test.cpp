#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/dib.h"

namespace pelmora {
namespace {

// Readers leave untouched whatever a truncated file does not cover, so a fresh bitmap must be
// zero-filled even when its memory was just freed by something else (small blocks reuse the
// heap, large ones come from fresh pages), and a clone must carry the pixels, not zeros.
TEST(Dib, FreshBitmapsAreZeroFilledAndClonesCarryThePixels) {
  for (const int side : {3, 64, 2000}) {
    const size_t bytes = static_cast<size_t>(DibRowStride(side, 24)) * side;
    {
      auto scratch = std::make_unique<uint8_t[]>(bytes);
      std::memset(scratch.get(), 0xAA, bytes);
    }
    auto dib = Dib::Create(side, side, 24);
    ASSERT_NE(dib, nullptr);
    ASSERT_EQ(dib->bits.size(), bytes);
    EXPECT_TRUE(std::all_of(dib->bits.begin(), dib->bits.end(), [](uint8_t b) { return b == 0; }))
        << side;
    std::fill(dib->bits.begin(), dib->bits.end(), uint8_t{0x5C});
    auto copy = dib->Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->bits == dib->bits) << side;
  }
}

}  // namespace
}  // namespace pelmora

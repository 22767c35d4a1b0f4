#include <gtest/gtest.h>

#include "base/error_codes.h"
#include "codecs/tiff/packbits_coder.h"

namespace pelmora {
namespace {

// The example of the TIFF 6.0 PackBits section.
const std::vector<uint8_t> kUnpacked = {0xAA, 0xAA, 0xAA, 0x80, 0x00, 0x2A, 0xAA, 0xAA,
                                        0xAA, 0xAA, 0x80, 0x00, 0x2A, 0x22, 0xAA, 0xAA,
                                        0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
const std::vector<uint8_t> kPacked = {0xFE, 0xAA, 0x02, 0x80, 0x00, 0x2A, 0xFD, 0xAA,
                                      0x03, 0x80, 0x00, 0x2A, 0x22, 0xF7, 0xAA};

TEST(PackBits, PacksTheTiffExample) {
  std::vector<uint8_t> out;
  TpelImagePackBits::PackRow(kUnpacked, out);
  EXPECT_EQ(out, kPacked);
}

TEST(PackBits, UnpacksAcrossRowsAndSkipsTheNoOpHeader) {
  // 24 bytes as three rows of 8 one-byte pixels; a -128 header in the middle does nothing.
  std::vector<uint8_t> data = kPacked;
  data.insert(data.begin() + 6, 0x80);
  auto dib = Dib::Create(8, 3, 8);
  TpelImagePackBits coder;
  coder.SetImage(dib.get());
  ASSERT_EQ(coder.Decompress(data), ecNone);
  std::vector<uint8_t> rows;
  for (int y = 0; y < 3; ++y) rows.insert(rows.end(), dib->RowFromTop(y), dib->RowFromTop(y) + 8);
  EXPECT_EQ(rows, kUnpacked);
}

TEST(PackBits, LongRunsAndLiteralsSplitAt128AndRoundTrip) {
  auto dib = Dib::Create(300, 2, 8);
  for (int x = 0; x < 300; ++x) {
    dib->RowFromTop(0)[x] = 7;                             // one run of 300
    dib->RowFromTop(1)[x] = static_cast<uint8_t>(x * 13);  // 300 literals
  }
  TpelImagePackBits coder;
  coder.SetImage(static_cast<const Dib*>(dib.get()));
  ASSERT_EQ(coder.Compress(), ecNone);
  const std::vector<uint8_t> packed = coder.Output();
  // Row 0: runs of 128, 128, 44 (two bytes each); row 1: literals of 128, 128, 44.
  EXPECT_EQ(packed.size(), 6u + 3 + 300);
  EXPECT_EQ(packed[0], 0x81);
  auto back = Dib::Create(300, 2, 8);
  TpelImagePackBits decoder;
  decoder.SetImage(back.get());
  ASSERT_EQ(decoder.Decompress(packed), ecNone);
  EXPECT_EQ(back->bits, dib->bits);
  // Cut data: the first row is complete, the call reports the early end.
  auto cut = Dib::Create(300, 2, 8);
  TpelImagePackBits again;
  again.SetImage(cut.get());
  EXPECT_EQ(again.Decompress(std::span(packed).first(10)), ecUnexpectedEndOfData);
  EXPECT_TRUE(std::equal(cut->RowFromTop(0), cut->RowFromTop(0) + 300, dib->RowFromTop(0)));
}

}  // namespace
}  // namespace pelmora

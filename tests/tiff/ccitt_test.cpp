// The fax coders: their code tables, libtiff's modified Huffman file, and damaged data.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/error_codes.h"
#include "codecs/tiff/ccitt_coder.h"
#include "codecs/tiff/ccitt_modified_huffman.h"
#include "codecs/tiff/ccitt_tables.h"
#include "tiff/tiff_test_helpers.h"

namespace pelmora::test {
namespace {

using ccitt::FaxCode;

std::string Bits(FaxCode code) {
  std::string s;
  for (int i = code.length - 1; i >= 0; --i) s += ((code.bits >> i) & 1) ? '1' : '0';
  return s;
}

// Every code of one colour (terminating, make-up, the shared make-up codes and EOL) is a prefix
// of no other: a mistyped code shows up as a clash or as a gap in the decoder's table.
void ExpectPrefixFree(const std::array<FaxCode, 64>& terminating,
                      const std::array<FaxCode, 27>& makeup) {
  std::vector<std::string> codes;
  for (FaxCode c : terminating) codes.push_back(Bits(c));
  for (FaxCode c : makeup) codes.push_back(Bits(c));
  for (FaxCode c : ccitt::kExtendedMakeup) codes.push_back(Bits(c));
  codes.push_back(Bits(ccitt::kEol));
  for (size_t i = 0; i < codes.size(); ++i)
    for (size_t j = 0; j < codes.size(); ++j)
      if (i != j) {
        EXPECT_NE(codes[j].rfind(codes[i], 0), 0u) << codes[i] << " prefixes " << codes[j];
      }
  // A complete code: the lengths fill the code space (Kraft sum 1, counting EOL's own prefix
  // space of eight zeros as used).
  double sum = 0;
  for (const std::string& c : codes)
    if (c != Bits(ccitt::kEol)) sum += std::ldexp(1.0, -static_cast<int>(c.size()));
  sum += std::ldexp(1.0, -8);  // 00000000 begins only EOL and fill
  EXPECT_DOUBLE_EQ(sum, 1.0);
}

TEST(Ccitt, RunCodeTablesArePrefixFree) {
  ExpectPrefixFree(ccitt::kWhiteTerminating, ccitt::kWhiteMakeup);
  ExpectPrefixFree(ccitt::kBlackTerminating, ccitt::kBlackMakeup);
}

TEST(Ccitt, ModifiedHuffmanFileFromLibtiffReads) {
  if (!HaveTiffTools()) GTEST_SKIP() << "libtiff tools missing";
  TempDir dir;
  const std::string copy = dir.File("camera_mh.tif");
  ASSERT_TRUE(WriteFileBytes(copy, ReadFileBytes(DataPath("tiff/camera_mh.tif"))));
  RgbImage expected;
  ASSERT_TRUE(PeerPixels(copy, expected));
  const OurRead ours = ReadTiff(copy);
  ASSERT_TRUE(ours.dib);
  EXPECT_EQ(ours.error, ecNone);
  EXPECT_EQ(ours.compression, TpelTIFFImage::kModifiedHuffman);
  EXPECT_EQ(MaxDifference(ToRgb(*ours.dib), expected), 0);
}

// Every coder on the run pattern: encode, then decode to the same rows; cut data keeps the
// rows decoded before the cut and reports 17; flipped bits give 16 or 17, never a crash.
TEST(Ccitt, DamagedDataGivesCodesAndKeepsDecodedRows) {
  auto source = RunLengthPattern();
  for (int mode = -1; mode <= 2; ++mode) {
    SCOPED_TRACE(mode);
    auto make = [mode]() -> std::unique_ptr<TpelImageCCITT> {
      if (mode < 0) return std::make_unique<TpelImageModifiedHuffman>();
      return std::make_unique<TpelImageCCITT>(mode);
    };
    auto encoder = make();
    encoder->SetImage(static_cast<const Dib*>(source.get()));
    ASSERT_EQ(encoder->Compress(), ecNone);
    const std::vector<uint8_t> data = encoder->Output();

    auto target = Dib::Create(source->Width(), source->Height(), 1);
    auto decoder = make();
    decoder->SetImage(target.get());
    ASSERT_EQ(decoder->Decompress(data), ecNone);
    EXPECT_EQ(target->bits, source->bits);

    // Cut in the middle: the top rows are there, the call says the data ended.
    auto half = Dib::Create(source->Width(), source->Height(), 1);
    decoder = make();
    decoder->SetImage(half.get());
    EXPECT_EQ(decoder->Decompress(std::span(data).first(data.size() / 2)), ecUnexpectedEndOfData);
    EXPECT_TRUE(std::equal(source->RowFromTop(0), source->RowFromTop(0) + source->RowStride(),
                           half->RowFromTop(0)));

    // Damage every 37th byte.
    std::vector<uint8_t> broken = data;
    for (size_t i = 5; i < broken.size(); i += 37) broken[i] ^= 0x5A;
    auto junk = Dib::Create(source->Width(), source->Height(), 1);
    decoder = make();
    decoder->SetImage(junk.get());
    const ErrorCode error = decoder->Decompress(broken);
    EXPECT_TRUE(error == ecNone || error == ecDecompressionError || error == ecUnexpectedEndOfData)
        << static_cast<int>(error);

    // Data of nothing but zeros or ones (in T.6 every 1 bit is a V0 line: all white, valid).
    for (uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}}) {
      decoder = make();
      decoder->SetImage(junk.get());
      const uint8_t e = decoder->Decompress(std::vector<uint8_t>(64, fill));
      const bool valid = mode == TpelImageCCITT::kT6 && fill == 0xFF;
      EXPECT_TRUE(valid ? e == 0 : e == ecDecompressionError || e == ecUnexpectedEndOfData)
          << int{e};
    }
  }
}

TEST(Ccitt, RefusesImagesThatAreNotBilevel) {
  auto gray = Dib::Create(8, 2, 8);
  TpelImageCCITT coder(TpelImageCCITT::kT6);
  coder.SetImage(static_cast<const Dib*>(gray.get()));
  EXPECT_EQ(coder.Compress(), ecColorFormatNotSupported);
  coder.SetImage(gray.get());
  EXPECT_EQ(coder.Decompress(std::vector<uint8_t>(4, 0)), ecColorFormatNotSupported);
}

}  // namespace
}  // namespace pelmora::test

/*
 * Tests TpelImageColor::Invert. Each test follows the same call order: SetSourceImage(0, ...),
 * then optionally SetResultImage, then Invert, then a check of Error. The cases cover inverting in
 * place for several bit depths, and inverting a palette image's colour table rather than its
 * indices. They also cover writing into a separate result, either one Invert makes or an existing
 * image reshaped to the source, and the error codes for a missing source, an empty image and a
 * 16-bit image.
 */
#include <gtest/gtest.h>

#include "base/error_codes.h"
#include "imaging/image_color.h"
#include "support/image_fixtures.h"

namespace pelmora {
namespace {

using test::ImageOf;
using test::MakeDib;

// Source and result are the same image, so Invert overwrites it; the return value is the object's
// Error code.
uint8_t InvertInPlace(TpelImage& image) {
  TpelImageColor color;
  color.SetSourceImage(0, &image);
  color.SetResultImage(&image);
  color.Invert();
  return color.Error;
}

TEST(Invert, DirectAndGrayFormatsInvertEveryByte) {
  // The 8-bit case gets a grey ramp palette so the image counts as grey and its bytes are
  // inverted. Byte k holds k * 37 mod 256; for example k = 7 gives 3, which must become 252.
  for (int bits : {1, 8, 24, 32}) {
    SCOPED_TRACE(bits);
    auto dib = Dib::Create(5, 3, bits);
    if (bits == 8)
      for (int i = 0; i < 256; ++i) dib->colors[i] = RgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    for (size_t k = 0; k < dib->bits.size(); ++k) dib->bits[k] = static_cast<uint8_t>(k * 37);
    const auto before = dib->bits;
    auto image = ImageOf(std::move(dib));
    ASSERT_EQ(InvertInPlace(*image), 0);
    // Every stored byte is compared, row padding included.
    for (size_t k = 0; k < before.size(); ++k)
      ASSERT_EQ(image->DibHandle()->bits[k], uint8_t(~before[k])) << k;
  }
}

TEST(Invert, PaletteImagesInvertTheirColourTable) {
  // Indices are x + 4y, and the colours (i, 10, 255 - i) are not grey, so the image reads as
  // pfPal8.
  auto dib = MakeDib(4, 2, 8, [](int x, int y, int) { return uint8_t(x + 4 * y); });
  for (int i = 0; i < 256; ++i) dib->colors[i] = RgbQuad{uint8_t(i), 10, uint8_t(255 - i), 0};
  auto image = ImageOf(std::move(dib));
  ASSERT_EQ(image->GetPixelFormat(), pfPal8);
  ASSERT_EQ(InvertInPlace(*image), 0);
  // Entry 3 was {3, 10, 252}; each channel becomes 255 minus itself.
  EXPECT_EQ(image->DibHandle()->colors[3], (RgbQuad{252, 245, 3, 0}));
  // The pixel at x = 2, row 1 holds index 2 + 4 = 6, unchanged by the inversion.
  EXPECT_EQ(image->DibHandle()->RowFromTop(1)[2], 6);  // the indices stay
}

TEST(Invert, IntoAnotherImage) {
  // Byte k of pixel x holds x * 10 + k, so row 1, pixel 2, byte 1 is 21, and its inverse is 234.
  auto source = ImageOf(MakeDib(3, 2, 24, [](int x, int, int k) { return uint8_t(x * 10 + k); }));
  TpelImageColor color;
  color.SetSourceImage(0, source.get());
  color.Invert();  // no result: one is made
  ASSERT_EQ(color.Error, ecNone);
  TpelImage* made = color.ResultImage();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Width(), 3);
  EXPECT_EQ(made->DibHandle()->RowFromTop(1)[2 * 3 + 1], 255 - 21);
  EXPECT_EQ(source->DibHandle()->RowFromTop(1)[2 * 3 + 1], 21);  // the source is untouched
  // TakeMadeResult hands over ownership of the image Invert made; it is the same object
  // ResultImage returned.
  std::unique_ptr<TpelImage> kept = color.TakeMadeResult();
  EXPECT_EQ(kept.get(), made);

  // An existing result of another size and depth takes the source's.
  TpelImage other;
  // The 50 x 40 8-bit result is reshaped to 3 x 2 at 24 bits; source byte 0 is 0, so it reads 255.
  other.AttachHandle(Dib::Create(50, 40, 8));
  color.SetResultImage(&other);
  color.Invert();
  ASSERT_EQ(color.Error, ecNone);
  EXPECT_EQ(other.Width(), 3);
  EXPECT_EQ(other.BitCount(), 24);
  EXPECT_EQ(other.DibHandle()->RowFromTop(0)[0], 255);
}

TEST(Invert, Errors) {
  TpelImageColor color;
  color.Invert();  // no source: nothing happens
  EXPECT_EQ(color.Error, ecNone);
  EXPECT_EQ(color.ResultImage(), nullptr);

  // An image with no pixels, as both source and result, yields ecNoMemory.
  TpelImage empty;
  color.SetSourceImage(0, &empty);
  color.SetResultImage(&empty);
  color.Invert();
  EXPECT_EQ(color.Error, ecNoMemory);

  auto sixteen = ImageOf(Dib::Create(4, 4, 16));
  // The marker byte shows that a refused 16-bit image is left untouched.
  sixteen->DibHandle()->bits[0] = 0x12;
  color.SetSourceImage(0, sixteen.get());
  color.SetResultImage(sixteen.get());
  color.Invert();
  EXPECT_EQ(color.Error, ecColorDepthNotSupported);
  EXPECT_EQ(sixteen->DibHandle()->bits[0], 0x12);
}

}  // namespace
}  // namespace pelmora

// What we write in every compression kind passes tiffinfo -D and reads back through tiff2rgba
// to our pixels.
#include <gtest/gtest.h>

#include <map>

#include "base/error_codes.h"
#include "platform/bitmap_convert.h"
#include "tiff/tiff_test_helpers.h"

namespace pelmora::test {
namespace {

// DIBs to write, made once: read from ImageMagick's uncompressed files with our reader (whose
// reading of those is checked against libtiff elsewhere) or built here.
class WriteSources {
 public:
  // Built on first use and kept for the whole run; if the build fails, ok stays false and every
  // parameterized case skips.
  static WriteSources& Get() {
    static WriteSources sources;
    return sources;
  }
  const Dib* Find(const std::string& kind) const {
    auto it = dibs_.find(kind);
    return it == dibs_.end() ? nullptr : it->second.get();
  }
  // True only when every conversion and read below succeeded.
  bool ok = false;

 private:
  WriteSources() {
    if (!HaveTiffTools()) return;
    TempDir dir;
    const std::string photo = ShellQuote(DataPath("tiff/coffee_crop.ppm"));
    // Converts the input to an uncompressed TIFF and reads it back with our reader. A null result
    // is stored too, and the lambda then returns false.
    auto make = [&](const std::string& kind, const std::string& input, const std::string& options) {
      const std::string file = dir.File(kind + ".tif");
      if (RunCommand("/usr/bin/convert " + input + " " + options + " -compress none " +
                     ShellQuote(file)) != 0)
        return false;
      dibs_[kind] = ReadTiff(file).dib;
      return dibs_[kind] != nullptr;
    };
    // && stops at the first failure, so the later kinds are never made.
    ok = make("rgb24", photo, "") && make("gray8", photo, "-colorspace Gray -type Grayscale") &&
         make("palette8", photo, "-colors 40 -type Palette") &&
         make("gray4", photo, "-colorspace Gray -type Grayscale -depth 4") &&
         make("bw", ShellQuote(DataPath("tiff/camera_bw.pbm")), "");
    // The derived kinds below need gray4, rgb24 and bw to be present.
    if (!ok) return;
    // A 4-bit palette: the gray levels recoloured.
    auto pal4 = dibs_["gray4"]->Clone();
    // Gives each of the 16 indices its own colour; for example, index 2 becomes (32, 237, 4).
    for (int i = 0; i < 16; ++i)
      pal4->colors[i] = RgbQuad{static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 9),
                                static_cast<uint8_t>(i * i), 0};
    dibs_["palette4"] = std::move(pal4);
    // 32 bits: the fourth byte carries no colour.
    const Dib& rgb = *dibs_["rgb24"];
    auto rgb32 = Dib::Create(rgb.Width(), rgb.Height(), 32);
    for (int y = 0; y < rgb.Height(); ++y)
      for (int x = 0; x < rgb.Width(); ++x) {
        // Stored bytes are copied as they are, and the fourth byte gets x*3+y, which wraps at 256.
        // The expected pixels come from ConvertTo24Bits, so this byte must not appear in any
        // result.
        const uint8_t* in = rgb.StoredRow(y) + 3 * x;
        uint8_t* out = rgb32->StoredRow(y) + 4 * x;
        out[0] = in[0], out[1] = in[1], out[2] = in[2], out[3] = static_cast<uint8_t>(x * 3 + y);
      }
    dibs_["rgb32"] = std::move(rgb32);
    // 15 bits (5-5-5), written as 24-bit RGB.
    auto rgb15 = Dib::Create(rgb.Width(), rgb.Height(), 16);
    for (int y = 0; y < rgb.Height(); ++y)
      for (int x = 0; x < rgb.Width(); ++x) {
        const uint8_t* in = rgb.StoredRow(y) + 3 * x;
        // Each channel keeps its top five bits: stored byte 0 goes to bits 0..4, byte 1 to bits
        // 5..9 and byte 2 to bits 10..14. For example, (255, 128, 8) gives 31 | 16<<5 | 1<<10 =
        // 0x61F.
        const uint16_t v =
            static_cast<uint16_t>((in[2] >> 3) << 10 | (in[1] >> 3) << 5 | in[0] >> 3);
        // Low byte first.
        rgb15->StoredRow(y)[2 * x] = static_cast<uint8_t>(v);
        rgb15->StoredRow(y)[2 * x + 1] = static_cast<uint8_t>(v >> 8);
      }
    dibs_["rgb15"] = std::move(rgb15);
    dibs_["runs"] = RunLengthPattern();
    // A white-first bilevel table is written as it is (photometric 0, no inversion).
    auto whiteFirst = dibs_["bw"]->Clone();
    // Swapping the table and inverting every bit keeps each pixel's colour while index 0 becomes
    // white.
    std::swap(whiteFirst->colors[0], whiteFirst->colors[1]);
    for (uint8_t& b : whiteFirst->bits) b = static_cast<uint8_t>(~b);
    dibs_["bw-white-first"] = std::move(whiteFirst);
  }
  std::map<std::string, std::unique_ptr<Dib>> dibs_;
};

struct WriteCase {
  const char* source;
  uint8_t compression;
};

// Lets gtest print a case as its source name and compression number.
void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << c.source << " compression " << int{c.compression};
}

class TiffWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(TiffWrite, PassesTiffinfoAndReadsBackThroughTiff2rgba) {
  const WriteCase& c = GetParam();
  WriteSources& sources = WriteSources::Get();
  if (!sources.ok) GTEST_SKIP() << "libtiff tools or ImageMagick missing";
  if (c.compression == TpelTIFFImage::kLzw && !LzwAvailable())
    GTEST_SKIP() << "the LZW coder is not part of the build yet";
  const Dib* dib = sources.Find(c.source);
  ASSERT_TRUE(dib);
  // A deep copy, so the bits can be compared after writing.
  const Dib before = *dib->Clone();
  TempDir dir;
  const std::string file = dir.File("ours.tif");
  ASSERT_EQ(WriteTiff(file, *dib, c.compression), 0);
  // The caller's DIB is untouched (the bilevel inversion works on a copy).
  EXPECT_EQ(dib->bits, before.bits);

  std::string report;
  EXPECT_EQ(RunCommand("tiffinfo -D " + ShellQuote(file) + " 2>&1", &report), 0) << report;
  // tiffinfo's exit code alone is not enough; any line containing Error or Warning in its output
  // fails the case.
  EXPECT_EQ(report.find("Error"), std::string::npos) << report;
  EXPECT_EQ(report.find("Warning"), std::string::npos) << report;

  // The source converted to 24 bits; every kind here must read back with no pixel difference.
  RgbImage expected = ToRgb(*ConvertTo24Bits(*dib));
  RgbImage peer;
  ASSERT_TRUE(PeerPixels(file, peer));
  EXPECT_EQ(MaxDifference(peer, expected), 0);
  // And our reader agrees.
  const OurRead ours = ReadTiff(file);
  ASSERT_TRUE(ours.dib);
  EXPECT_EQ(ours.error, ecNone);
  // A written compression byte of 15 is expected back as 0; every other byte should come back
  // unchanged.
  EXPECT_EQ(ours.compression, c.compression == 15 ? 0 : c.compression);
  EXPECT_EQ(MaxDifference(ToRgb(*ours.dib), expected), 0);
}

constexpr uint8_t kNone = TpelTIFFImage::kNone, kLzw = TpelTIFFImage::kLzw,
                  kPack = TpelTIFFImage::kPackBits, kMh = TpelTIFFImage::kModifiedHuffman,
                  kG31 = TpelTIFFImage::kT4OneDimensional, kG32 = TpelTIFFImage::kT4TwoDimensional,
                  kG4 = TpelTIFFImage::kT6;

// Fax compressions are paired only with the 1-bit kinds bw, bw-white-first and runs; palette4 and
// rgb15 are not tried with LZW.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, TiffWrite,
    ::testing::Values(
        WriteCase{"bw", kNone}, WriteCase{"bw", kPack}, WriteCase{"bw", kLzw}, WriteCase{"bw", kMh},
        WriteCase{"bw", kG31}, WriteCase{"bw", kG32}, WriteCase{"bw", kG4},
        WriteCase{"bw-white-first", kG4}, WriteCase{"bw-white-first", kNone},
        WriteCase{"runs", kMh}, WriteCase{"runs", kG31}, WriteCase{"runs", kG32},
        WriteCase{"runs", kG4}, WriteCase{"runs", kPack}, WriteCase{"gray4", kNone},
        WriteCase{"gray4", kPack}, WriteCase{"gray4", kLzw}, WriteCase{"palette4", kNone},
        WriteCase{"palette4", kPack}, WriteCase{"gray8", kNone}, WriteCase{"gray8", kPack},
        WriteCase{"gray8", kLzw}, WriteCase{"palette8", kNone}, WriteCase{"palette8", kPack},
        WriteCase{"palette8", kLzw}, WriteCase{"rgb24", kNone}, WriteCase{"rgb24", kPack},
        WriteCase{"rgb24", kLzw}, WriteCase{"rgb32", kNone}, WriteCase{"rgb32", kPack},
        WriteCase{"rgb32", kLzw}, WriteCase{"rgb15", kNone}, WriteCase{"rgb15", kPack}));

TEST(TiffWrite, BilevelBlackIsZeroFollowsTheTiffOption) {
  // Index 0 black, index 1 white: with the option the file is white-is-zero with inverted bits.
  auto dib = Dib::Create(10, 2, 1);
  dib->colors[0] = RgbQuad{0, 0, 0, 0};
  dib->colors[1] = RgbQuad{255, 255, 255, 0};
  dib->RowFromTop(0)[0] = 0xF0;  // four white pixels, then black
  const auto before = dib->bits;
  TempDir dir;
  // Writes with option 1 and then option 0; each time the caller's bits must be left as they were.
  for (uint8_t option : {uint8_t{1}, uint8_t{0}}) {
    const std::string file = dir.File("bw" + std::to_string(option) + ".tif");
    ASSERT_EQ(WriteTiff(file, *dib, 0, nullptr, option), 0);
    EXPECT_EQ(dib->bits, before);
    TpelImageInfo info;
    TpelTIFFImage codec;
    codec.Info = &info;
    auto back = codec.LoadFromFile(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(codec.Photometric, option ? 0 : 1);
    // First stored byte of the top row as written: 0xF0 inverted with the option.
    const std::vector<uint8_t> bytes = ReadFileBytes(file);
    // The test takes offset 8, right after the 8-byte header, as the first byte of the top row's
    // strip.
    EXPECT_EQ(bytes[8], option ? 0x0F : 0xF0);
    // Either way, pixel (0,0) reads white and pixel 5 of both rows reads black; row 1 was never
    // set, so all its pixels are index 0.
    EXPECT_EQ(back->PixelColor(0, 0), 0xFFFFFFu);
    EXPECT_EQ(back->PixelColor(5, 0), 0u);
    EXPECT_EQ(back->PixelColor(5, 1), 0u);
  }
}

TEST(TiffWrite, RefusesWhatItCannotWrite) {
  auto gray = Dib::Create(4, 4, 8);
  TempDir dir;
  // Fax codes carry 1-bit rows only; an unknown compression byte is refused.
  EXPECT_EQ(WriteTiff(dir.File("a.tif"), *gray, TpelTIFFImage::kT6), ecColorFormatNotSupported);
  EXPECT_EQ(WriteTiff(dir.File("b.tif"), *gray, 22), ecCompressionNotSupported);
  TpelTIFFImage codec;
  // A null stream is refused with ecNotOpen.
  codec.SaveToStream(nullptr);
  EXPECT_EQ(codec.Error, ecNotOpen);
}

}  // namespace
}  // namespace pelmora::test

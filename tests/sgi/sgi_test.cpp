/*
 * Tests the SGI codec from four sides. A hand-built verbatim file checks where each channel lands
 * and which row comes first. Files made by netpbm's pnmtosgi must load exactly. Files the codec
 * saves must decode identically through sgitopnm, ImageMagick and the codec itself. Broken files
 * and unsupported bit depths must give specific error codes. The helpers write big-endian fields
 * into a zero-filled 512-byte header, which every file here starts with.
 */
#include <gtest/gtest.h>

#include "codecs/format_manager.h"
#include "support/side_helpers.h"

namespace pelmora::test {
namespace {

// SGI fields are big-endian, so the high byte goes first; for example, 474 is written as 0x01,
// 0xDA.
void PutBe16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}
void PutBe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}

// A verbatim SGI header for xsize x ysize x zsize.
std::vector<uint8_t> SgiHeader(int storage, int xsize, int ysize, int zsize) {
  // The header is always 512 bytes, and every field not set below stays zero, including the colour
  // map field.
  std::vector<uint8_t> b(512, 0);
  PutBe16(b, 0, 474);
  // The storage byte is 0 for verbatim data and 1 for run-length data, as the save test checks at
  // offset 2.
  b[2] = uint8_t(storage);
  // One byte per channel; patching this byte to 2 is expected to give ecBitDepthNotSupported.
  b[3] = 1;
  // Dimension 3 means xsize x ysize x zsize; the bad-file test patches the low byte at offset 5 to
  // 1.
  PutBe16(b, 4, 3);
  PutBe16(b, 6, uint16_t(xsize));
  PutBe16(b, 8, uint16_t(ysize));
  PutBe16(b, 10, uint16_t(zsize));
  // Maximum pixel value, a big-endian 32-bit field at offset 16.
  PutBe32(b, 16, 255);
  return b;
}

TEST(SGI, ChannelsGoToTheirBytesAndTheFirstScanlineIsTheBottomRow) {
  // A 2 x 2 image with 3 channels; verbatim data stores each channel's scan lines in turn, bottom
  // line first.
  auto file = SgiHeader(0, 2, 2, 3);
  // Red scan lines (bottom, top), then green, then blue.
  const std::vector<uint8_t> data = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  file.insert(file.end(), data.begin(), data.end());
  auto loaded = LoadBytes(file, ffSGI);
  ASSERT_NE(loaded.dib, nullptr);
  EXPECT_EQ(loaded.error, ecNone);
  EXPECT_EQ(loaded.dib->BitCount(), 24);
  // Stored row 0 is the bottom row, and each pixel is B, G, R: bottom-left is R 10, G 50, B 90, so
  // its bytes are 90, 50, 10.
  const uint8_t* bottom = loaded.dib->StoredRow(0);
  EXPECT_EQ(std::vector<uint8_t>(bottom, bottom + 6),
            (std::vector<uint8_t>{90, 50, 10, 100, 60, 20}));
  EXPECT_EQ(loaded.dib->PixelColor(0, 0), 0x6E461Eu);  // top-left: R 30, G 70, B 110
}

TEST(SGI, FilesFromPnmtosgiRead) {
  // Skips rather than fails when netpbm is not installed.
  if (!HaveTool("pnmtosgi")) GTEST_SKIP() << "netpbm missing";
  TempDir dir;
  for (bool gray : {false, true}) {
    for (const char* option : {"-verbatim", "-rle"}) {
      SCOPED_TRACE(testing::Message() << (gray ? "gray " : "rgb ") << option);
      // An odd width of 131 exercises scan lines of odd length.
      auto picture = MakePicture(gray ? 8 : 24, gray ? Kind::GrayBlackFirst : Kind::Rgb, 131, 29);
      const RgbImage source = ToRgb(*picture);
      const std::string ppm = dir.File("in.ppm"), sgi = dir.File("in.sgi");
      ASSERT_TRUE(WritePpm(ppm, source));
      // Gray cases go through ppmtopgm so pnmtosgi writes a one-channel file; RGB cases pass the
      // PPM through cat.
      ASSERT_EQ(RunCommand(std::string(gray ? "ppmtopgm " : "cat ") + ShellQuote(ppm) +
                           " | pnmtosgi " + option + " > " + ShellQuote(sgi) + " 2>/dev/null"),
                0);
      TpelImageFileMgr manager;
      auto dib = manager.LoadFromFile(sgi);
      ASSERT_NE(dib, nullptr);
      EXPECT_EQ(manager.LastError(), ecNone);
      EXPECT_EQ(manager.ImageInfo().FileFormat, ffSGI);
      // The manager reports compression 5 for run-length files and 0 for verbatim ones.
      EXPECT_EQ(manager.Compression, std::string(option) == "-rle" ? 5 : 0);
      EXPECT_EQ(dib->BitCount(), gray ? 8 : 24);
      EXPECT_EQ(Difference(ToRgb(*dib), source), 0);
    }
  }
}

TEST(SGI, WrittenFilesReadBackThroughPeers) {
  struct Case {
    int bits;
    Kind kind;
  };
  const Case cases[] = {
      {8, Kind::GrayBlackFirst}, {8, Kind::GrayWhiteFirst}, {24, Kind::Rgb}, {32, Kind::Rgb}};
  TempDir dir;
  for (const Case& c : cases) {
    for (uint8_t compression : {0, 5}) {
      SCOPED_TRACE(testing::Message() << c.bits << " bits, kind " << int(c.kind) << ", compression "
                                      << int(compression));
      auto picture = MakePicture(c.bits, c.kind, 300, 21);
      // Starts at 255, not ecNone, so the assert fails if SaveBytes never writes the code.
      uint8_t error = 255;
      const auto bytes = SaveBytes(*picture, ffSGI, compression, &error);
      ASSERT_EQ(error, ecNone);
      // Compression 5 must produce storage byte 1 (run-length); compression 0 must produce 0.
      EXPECT_EQ(bytes[2], compression == 5 ? 1 : 0);
      const std::string path = dir.File("out.sgi");
      WriteFileBytes(path, bytes);
      const RgbImage ours = ToRgb(*picture);
      RgbImage peer;
      ASSERT_TRUE(DecodeWithNetpbm("sgitopnm " + ShellQuote(path), peer));
      EXPECT_EQ(Difference(ours, peer), 0) << "sgitopnm";
      ASSERT_TRUE(DecodeWithConvert(path, peer));
      EXPECT_EQ(Difference(ours, peer), 0) << "ImageMagick";
      auto back = LoadBytes(bytes, ffSGI);
      ASSERT_NE(back.dib, nullptr);
      EXPECT_EQ(back.error, ecNone);
      EXPECT_EQ(Difference(ToRgb(*back.dib), ours), 0);
      if (c.bits == 32) {
        EXPECT_EQ(back.dib->bits, picture->bits);  // the fourth byte too
      }
    }
  }
}

TEST(SGI, BadFilesAndImagesGiveCodes) {
  const auto rgb = SaveBytes(*MakePicture(24, Kind::Rgb, 40, 10), ffSGI, 0);
  const auto rle = SaveBytes(*MakePicture(24, Kind::Rgb, 40, 10), ffSGI, 5);
  // An RLE scan line whose packet runs past the end of the line: 0x7F repeats of 1 on 40 pixels.
  auto overrun = rle;
  // The run-length offset table starts right after the 512-byte header; its first big-endian entry
  // is where the first scan line's packets begin.
  const uint32_t firstStart =
      (overrun[512] << 24) | (overrun[513] << 16) | (overrun[514] << 8) | overrun[515];
  // A packet header of 0x7F asks for 127 pixels on a 40-pixel line.
  overrun[firstStart] = 0x7F;
  // Sizes behind the cuts: verbatim RGB data needs 40*10*3 = 1200 bytes, so 512 + 800 leaves only
  // two channels; the run-length tables need 10*3*4*2 = 240 bytes, ending at 752, so a cut at 600
  // truncates them; 0xFF in the high bytes of xsize and ysize makes the tables far larger than the
  // file.
  const std::vector<BadFile> files = {
      {"wrong magic", Patched(rgb, 1, 0xDB), ecUnknownFormat, false},
      {"header cut", Cut(rgb, 300), ecReadError, false},
      {"two bytes per channel", Patched(rgb, 3, 2), ecBitDepthNotSupported, false},
      {"dimension 1", Patched(rgb, 5, 1), ecFormatNotSupported, false},
      {"colour map", Patched(rgb, 107, 1), ecFormatNotSupported, false},
      {"verbatim data cut", Cut(rgb, 512 + 40 * 10 * 2), ecFileTooShortForPicture, false},
      {"run-length tables cut", Cut(rle, 600), ecFileTooShortForPicture, false},
      {"scan line offset past the end", Patched(rle, 512, 0x7F), ecUnexpectedEof, true},
      {"packet past the end of the line", overrun, ecException, true},
      {"huge tables in a small file", Patched(Patched(rle, 8, 0xFF), 10, 0xFF),
       ecFileTooShortForPicture, false},
  };
  ExpectReadCodes(files, ffSGI);
  // Depths the SGI writer refuses: palette images, 4-bit and 1-bit gray, and 16-bit RGB.
  for (auto [bits, kind] : {std::pair{8, Kind::Palette},
                            {4, Kind::GrayBlackFirst},
                            {16, Kind::Rgb},
                            {1, Kind::GrayBlackFirst}}) {
    uint8_t error = 0;
    SaveBytes(*MakePicture(bits, kind, 8, 8), ffSGI, 0, &error);
    EXPECT_EQ(error, ecColorDepthNotSupported) << bits;
  }
}

}  // namespace
}  // namespace pelmora::test

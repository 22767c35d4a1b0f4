/*
 * Checks the PCX writer and reader end to end through SaveBytes and LoadBytes: the run-length
 * bytes of single rows, the fields of a written 128-byte header, agreement with ImageMagick and
 * netpbm when those tools read our files or write the files we read, the error code chosen for
 * each kind of damaged file, and runs that cross line ends. Pictures come from MakePicture with a
 * bit depth, colour kind, width and height. Pixels are compared as RGB through ToRgb and
 * Difference, where 0 means equal.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/compression_codes.h"
#include "codecs/format_manager.h"
#include "support/side_helpers.h"

namespace pelmora::test {
namespace {

// The coded bytes of a one-row 8-bit image: what follows the 128-byte header, without the
// 256-colour palette.
std::vector<uint8_t> CodedRow(const std::vector<uint8_t>& row) {
  // Width is the row length and height is 1, so the coded data between header and palette is
  // exactly the one encoded row.
  auto dib = MakePicture(8, Kind::Palette, static_cast<int>(row.size()), 1);
  std::copy(row.begin(), row.end(), dib->StoredRow(0));
  // Starts at 255 so that the check below fails if SaveBytes never writes a code.
  uint8_t error = 255;
  const auto bytes = SaveBytes(*dib, ffPCX, 0, &error);
  EXPECT_EQ(error, ecNone);
  EXPECT_EQ(bytes.size() >= 128 + 769, true);
  // An 8-bit file ends with a marker byte 12 and 768 palette bytes; finding 12 there shows that
  // the cut below removes exactly the palette.
  EXPECT_EQ(bytes[bytes.size() - 769], 12);
  return std::vector<uint8_t>(bytes.begin() + 128, bytes.end() - 769);
}

TEST(PCX, RunsAreCutIntoPiecesOfAtMost63) {
  // The expected bytes split a long run so that the last two pieces share the rest evenly: 130
  // gives 63, then 67 as 33 and 34, and 64 gives 32 and 32 rather than 63 and 1.
  EXPECT_EQ(CodedRow(std::vector<uint8_t>(130, 5)),
            (std::vector<uint8_t>{0xC0 + 63, 5, 0xC0 + 33, 5, 0xC0 + 34, 5}));
  EXPECT_EQ(CodedRow(std::vector<uint8_t>(64, 9)),
            (std::vector<uint8_t>{0xC0 + 32, 9, 0xC0 + 32, 9}));
  // A single byte of 192 or more needs a count of 1; smaller ones stand for themselves.
  EXPECT_EQ(CodedRow({1, 200, 2}), (std::vector<uint8_t>{1, 0xC1, 200, 2}));
  // The two 7s become one run of 2. 191 is below 192, so it stands alone, while 192 takes a count
  // of 1.
  EXPECT_EQ(CodedRow({7, 7, 191, 192}), (std::vector<uint8_t>{0xC2, 7, 191, 0xC1, 192}));
}

TEST(PCX, HeaderOfAWrittenFile) {
  // Four bits at width 13 by 5, so the header must show four planes of one bit, with lines padded
  // to whole bytes.
  auto dib = MakePicture(4, Kind::GrayBlackFirst, 13, 5);
  dib->header.xPelsPerMeter = 11811;  // 300 dpi
  dib->header.yPelsPerMeter = 2835;   // 72 dpi
  const auto b = SaveBytes(*dib, ffPCX, 0);
  ASSERT_GE(b.size(), 128u);
  // Reads one of the header's 16-bit fields, which are stored low byte first.
  auto le16 = [&](int at) { return b[at] | (b[at + 1] << 8); };
  EXPECT_EQ(b[0], 10);
  EXPECT_EQ(b[1], 5);
  EXPECT_EQ(b[2], 1);
  EXPECT_EQ(b[3], 1);      // bits per plane
  EXPECT_EQ(b[65], 4);     // planes
  EXPECT_EQ(le16(66), 2);  // bytes per line: 13 bits
  EXPECT_EQ(le16(68), 2);  // gray palette
  EXPECT_EQ(le16(8), 12);  // Xmax
  EXPECT_EQ(le16(10), 4);  // Ymax
  EXPECT_EQ(le16(12), 300);
  EXPECT_EQ(le16(14), 72);
  EXPECT_EQ(b[16 + 3 * 15], 255);  // last entry of the 16-colour palette

  TpelImageInfo info;
  auto back = LoadBytes(b, ffPCX, &info);
  ASSERT_NE(back.dib, nullptr);
  // The resolution survives the round trip: 300 dpi converts back to the same 11811 pixels per
  // metre.
  EXPECT_EQ(back.dib->header.xPelsPerMeter, 11811);
  EXPECT_EQ(info.ResolutionUnit, 0);  // inch
  EXPECT_NEAR(info.GetXResolution(), 300, 0.01);
  EXPECT_NEAR(info.GetYResolution(), 72, 0.01);
}

TEST(PCX, WrittenFilesReadBackThroughPeers) {
  struct Case {
    int bits;
    Kind kind;
  };
  // Every depth and colour kind that the writer takes; 16 and 32 bits are refused, as
  // BadFilesGiveCodes checks.
  const Case cases[] = {{1, Kind::GrayBlackFirst}, {1, Kind::Palette}, {4, Kind::Palette},
                        {4, Kind::GrayWhiteFirst}, {8, Kind::Palette}, {8, Kind::GrayBlackFirst},
                        {8, Kind::GrayWhiteFirst}, {24, Kind::Rgb}};
  // One folder serves all cases; out.pcx is overwritten each time.
  TempDir dir;
  for (const Case& c : cases) {
    // 65 is not a multiple of 8, so 1- and 4-bit lines end in a partly used byte; 96 fills its
    // bytes exactly.
    for (int width : {65, 96}) {
      SCOPED_TRACE(testing::Message()
                   << c.bits << " bits, kind " << int(c.kind) << ", width " << width);
      auto picture = MakePicture(c.bits, c.kind, width, 23);
      uint8_t error = 255;
      const auto bytes = SaveBytes(*picture, ffPCX, 0, &error);
      ASSERT_EQ(error, ecNone);
      const std::string path = dir.File("out.pcx");
      WriteFileBytes(path, bytes);
      const RgbImage ours = ToRgb(*picture);
      RgbImage peer;
      // ImageMagick 6 reads one-plane 1-bit PCX files against their palette (netpbm's own files
      // too), so those are checked with pcxtoppm only.
      if (c.bits != 1) {
        ASSERT_TRUE(DecodeWithConvert(path, peer));
        EXPECT_EQ(Difference(ours, peer), 0) << "ImageMagick";
      }
      ASSERT_TRUE(DecodeWithNetpbm("pcxtoppm " + ShellQuote(path), peer));
      EXPECT_EQ(Difference(ours, peer), 0) << "pcxtoppm";
      // Our own reader must return the same bit depth and the same colours as the picture that was
      // written.
      auto back = LoadBytes(bytes, ffPCX);
      ASSERT_NE(back.dib, nullptr);
      EXPECT_EQ(back.error, ecNone);
      EXPECT_EQ(back.dib->BitCount(), c.bits);
      EXPECT_EQ(Difference(ToRgb(*back.dib), ours), 0);
    }
  }
}

TEST(PCX, FilesFromPpmtopcxRead) {
  if (!HaveTool("ppmtopcx")) GTEST_SKIP() << "netpbm missing";
  struct Case {
    int sourceBits;  // picture the PPM is made from: 2, 16, 256 or more colours
    const char* options;
    int dibBits;
  };
  // The last case forces 24 bits on a 16-colour picture, which must then load as 24 bits rather
  // than as a palette.
  const Case cases[] = {
      {1, "", 1},      {4, "", 4},         {4, "-packed", 4}, {8, "", 8},
      {8, "-8bit", 8}, {24, "-24bit", 24}, {24, "", 24},      {4, "-24bit", 24},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sourceBits << " bits, options " << c.options);
    auto picture =
        MakePicture(c.sourceBits, c.sourceBits == 24 ? Kind::Rgb : Kind::Palette, 101, 19);
    const RgbImage source = ToRgb(*picture);
    const std::string ppm = dir.File("in.ppm"), pcx = dir.File("in.pcx");
    ASSERT_TRUE(WritePpm(ppm, source));
    ASSERT_EQ(RunCommand("ppmtopcx " + std::string(c.options) + " " + ShellQuote(ppm) + " > " +
                         ShellQuote(pcx) + " 2>/dev/null"),
              0);
    TpelImageFileMgr manager;
    auto dib = manager.LoadFromFile(pcx);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(manager.LastError(), ecNone);
    // Files from ppmtopcx are run-length coded, and the manager reports this as cmPcxRle.
    EXPECT_EQ(manager.Compression, cmPcxRle);
    EXPECT_EQ(dib->BitCount(), c.dibBits);
    EXPECT_EQ(Difference(ToRgb(*dib), source), 0);
  }
}

TEST(PCX, BadFilesGiveCodes) {
  const auto good8 = SaveBytes(*MakePicture(8, Kind::Palette, 64, 32), ffPCX, 0);
  const auto good24 = SaveBytes(*MakePicture(24, Kind::Rgb, 64, 32), ffPCX, 0);
  // Each entry holds a name, the damaged bytes and the code the reader must report. Patched sets
  // the byte at an offset and Cut keeps only the first bytes. For Xmax below Xmin, Xmax at offset
  // 8 becomes 0 and Xmin at offset 4 becomes 5.
  const std::vector<BadFile> files = {
      {"short header", Cut(good8, 100), ecUnknownFormat, false},
      {"manufacturer 11", Patched(good8, 0, 11), ecUnknownFormat, false},
      {"version 1", Patched(good8, 1, 1), ecUnknownFormat, false},
      {"encoding 0", Patched(good8, 2, 0), ecUnknownFormat, false},
      {"2 bits per plane", Patched(good8, 3, 2), ecUnknownFormat, false},
      {"Xmax below Xmin", Patched(Patched(good8, 8, 0), 4, 5), ecUnknownFormat, false},
      {"bytes per line 0", Patched(Patched(good8, 66, 0), 67, 0), ecUnknownFormat, false},
      {"2 planes of 8 bits", Patched(good8, 65, 2), ecBitDepthNotSupported, false},
      {"pixel data cut", Cut(good24, 400), ecUnexpectedEof, true},
      // Fewer bytes than runs of 63 could make the lines from: refused before the picture.
      {"pixel data cut to a few bytes", Cut(good24, 300), ecFileTooShortForPicture, false},
      {"palette marker missing", Patched(good8, good8.size() - 769, 0), ecFormatNotSupported, true},
      {"palette cut", Cut(good8, good8.size() - 100), ecReadError, true},
  };
  ExpectReadCodes(files, ffPCX);
  // The writer takes no 16- or 32-bit pictures and reports this through its error code.
  for (int bits : {16, 32}) {
    uint8_t error = 0;
    const auto bytes = SaveBytes(*MakePicture(bits, Kind::Rgb, 8, 8), ffPCX, 0, &error);
    EXPECT_EQ(error, ecColorFormatNotSupported) << bits;
  }
}

// A run may continue into the next line (some writers do that) and a count of 0 still has its
// value byte.
TEST(PCX, RunsAcrossLinesDecode) {
  // A header built by hand for a 3 by 2 picture with 8 bits in one plane and grey palette info;
  // every other header byte stays 0.
  std::vector<uint8_t> file(128, 0);
  file[0] = 10, file[1] = 5, file[2] = 1, file[3] = 8;
  file[8] = 2;   // Xmax: width 3
  file[10] = 1;  // Ymax: height 2
  file[65] = 1;
  file[66] = 3;  // bytes per line
  file[68] = 2;
  // 0xC4 9 gives four 9s: three fill the top line and the fourth starts the bottom line. 0xC0 77
  // is a count of 0 that still uses up 77. 0xC2 4 gives the last two pixels.
  const std::vector<uint8_t> data = {0xC4, 9, 0xC0, 77, 0xC2, 4};
  file.insert(file.end(), data.begin(), data.end());
  file.push_back(12);
  // The marker 12 and 256 grey entries complete the file as an 8-bit palette picture.
  for (int i = 0; i < 256; ++i) file.insert(file.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
  auto loaded = LoadBytes(file, ffPCX);
  ASSERT_NE(loaded.dib, nullptr);
  EXPECT_EQ(loaded.error, ecNone);
  // Row 0 from the top is the first line stored in the file.
  const uint8_t* top = loaded.dib->RowFromTop(0);
  const uint8_t* bottom = loaded.dib->RowFromTop(1);
  EXPECT_EQ(std::vector<uint8_t>(top, top + 3), (std::vector<uint8_t>{9, 9, 9}));
  EXPECT_EQ(std::vector<uint8_t>(bottom, bottom + 3), (std::vector<uint8_t>{9, 4, 4}));
}

}  // namespace
}  // namespace pelmora::test

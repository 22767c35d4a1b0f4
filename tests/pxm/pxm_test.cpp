/*
 * Tests the netpbm reader and writer of the format manager. Files of all six magic numbers, made
 * by netpbm tools when they are installed, must load with their comments and match netpbm's own
 * decoding, and written files must read back both through netpbm and through the loader. Other
 * cases check that a comment becomes the image description, that a written description stays on
 * one header line, that bitmap rows of odd widths are padded to whole bytes, and that unsupported
 * formats and damaged files give the expected error codes.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "codecs/format_manager.h"
#include "support/side_helpers.h"

namespace pelmora::test {
namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Puts comment lines after the magic line and after the width of a netpbm file.
std::vector<uint8_t> WithComments(std::vector<uint8_t> file) {
  // Inserts "# first" as its own line after the magic line, then searches from byte 11, past the
  // 3-byte magic line and the 8-byte comment, for the first space, the one after the width, and
  // puts " # second one" before it.
  const auto eol = std::find(file.begin(), file.end(), '\n');
  file.insert(eol + 1, {'#', ' ', 'f', 'i', 'r', 's', 't', '\n'});
  const auto blank = std::find(file.begin() + 11, file.end(), ' ');
  const std::string second = " # second one\n";
  file.insert(blank, second.begin(), second.end());
  return file;
}

TEST(PxM, NetpbmFilesOfAllSixVariantsReadWithComments) {
  if (!HaveTool("pnmtoplainpnm")) GTEST_SKIP() << "netpbm missing";
  struct Case {
    const char* pipeline;  // from a P6 file to the variant
    char magic;
    int bits;
    uint8_t compression;
  };
  // The last four pipelines change the maximum sample value to 15, 1000, 65535 and 4; the expected
  // bit counts stay 8 or 24, and the peer decode scales back to 255 before comparing.
  const Case cases[] = {
      {"pgmtopbm -threshold | pnmtoplainpnm", '1', 1, 6},
      {"ppmtopgm | pnmtoplainpnm", '2', 8, 10},
      {"pnmtoplainpnm", '3', 24, 8},
      {"ppmtopgm | pgmtopbm -threshold", '4', 1, 7},
      {"ppmtopgm", '5', 8, 11},
      {"cat", '6', 24, 9},
      {"pamdepth 15", '6', 24, 9},
      {"ppmtopgm | pamdepth 1000", '5', 8, 11},
      {"pamdepth 65535", '6', 24, 9},
      {"pamdepth 4 | pnmtoplainpnm", '3', 24, 8},
  };
  TempDir dir;
  const std::string source = dir.File("source.ppm");
  ASSERT_TRUE(WritePpm(source, ToRgb(*MakePicture(24, Kind::Rgb, 83, 17))));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pipeline);
    const std::string made = dir.File("made.pnm"), commented = dir.File("commented.pnm");
    std::string pipeline = c.pipeline;
    // The source is a colour P6 file, so a pipeline that starts with pgmtopbm first needs
    // ppmtopgm.
    if (pipeline.rfind("pgmtopbm", 0) == 0) pipeline = "ppmtopgm | " + pipeline;
    ASSERT_EQ(RunCommand("cat " + ShellQuote(source) + " | " + pipeline + " > " + ShellQuote(made) +
                         " 2>/dev/null"),
              0);
    const auto file = WithComments(ReadFileBytes(made));
    // file[1] is the digit after 'P', checked before the file is loaded.
    ASSERT_EQ(file[1], c.magic);
    WriteFileBytes(commented, file);
    TpelImageFileMgr manager;
    auto dib = manager.LoadFromFile(commented);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(manager.LastError(), ecNone);
    EXPECT_EQ(manager.Compression, c.compression);
    // The test expects the later of the two comments as the description.
    EXPECT_EQ(manager.ImageInfo().Description, "second one");
    EXPECT_EQ(dib->BitCount(), c.bits);
    RgbImage peer;
    ASSERT_TRUE(DecodeWithNetpbm("pamdepth 255 " + ShellQuote(commented), peer));
    EXPECT_EQ(Difference(ToRgb(*dib), peer), 0);
  }
}

TEST(PxM, CommentLineBecomesTheDescription) {
  TpelImageInfo info;
  // A 3 by 2 grey image whose samples 1 to 6 run left to right, top to bottom; column 2 of row 1
  // holds 6, which reads back as 0x060606.
  auto loaded =
      LoadBytes(Bytes(std::string("P5\n# hello world\n3 2\n255\n") + "\x01\x02\x03\x04\x05\x06"),
                ffPGM, &info);
  ASSERT_NE(loaded.dib, nullptr);
  EXPECT_EQ(loaded.error, ecNone);
  EXPECT_EQ(info.Description, "hello world");
  EXPECT_EQ(loaded.dib->RowFromTop(0)[0], 1);
  EXPECT_EQ(loaded.dib->RowFromTop(1)[2], 6);
  EXPECT_EQ(loaded.dib->PixelColor(2, 1), 0x060606u);
}

// Real bitmaps: 10 pixels wide (rows of 2 bytes) and 1 pixel wide.
TEST(PxM, BinaryBitmapsOfOddWidthsRead) {
  for (const char* name : {"issue-794.pbm", "narrow.pbm"}) {
    SCOPED_TRACE(name);
    const std::string path = DataPath(std::string("side/pbm/") + name);
    TpelImageFileMgr manager;
    auto dib = manager.LoadFromFile(path);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(manager.LastError(), ecNone);
    EXPECT_EQ(dib->BitCount(), 1);
    RgbImage peer;
    ASSERT_TRUE(DecodeWithNetpbm("ppmtoppm < " + ShellQuote(path), peer));
    EXPECT_EQ(Difference(ToRgb(*dib), peer), 0);
  }
  // Rows of 2 bytes: the second row starts at byte 2 of the data.
  auto loaded =
      LoadBytes({'P', '4', '\n', '1', '0', ' ', '2', '\n', 0xFF, 0xC0, 0x80, 0x00}, ffPBM);
  ASSERT_NE(loaded.dib, nullptr);
  // Row 0 is 0xFF 0xC0, so all ten pixels are set, and row 1 is 0x80 0x00, so only its first pixel
  // is set; a set bit reads as black.
  EXPECT_EQ(loaded.dib->PixelColor(9, 0), 0u);         // black
  EXPECT_EQ(loaded.dib->PixelColor(1, 1), 0xFFFFFFu);  // white
  EXPECT_EQ(loaded.dib->PixelColor(0, 1), 0u);
}

TEST(PxM, WrittenFilesReadBackThroughNetpbm) {
  struct Case {
    ImageFileFormat format;
    int bits;
    Kind kind;
    uint8_t compression;
    char magic;
  };
  const Case cases[] = {
      {ffPBM, 1, Kind::GrayBlackFirst, 0, '4'},
      {ffPBM, 1, Kind::GrayWhiteFirst, 0, '4'},
      {ffPBM, 1, Kind::GrayBlackFirst, 6, '1'},
      {ffPBM, 1, Kind::GrayWhiteFirst, 7, '4'},
      {ffPGM, 8, Kind::GrayBlackFirst, 0, '5'},
      {ffPGM, 8, Kind::GrayWhiteFirst, 0, '5'},
      {ffPGM, 8, Kind::GrayWhiteFirst, 10, '2'},
      {ffPPM, 24, Kind::Rgb, 0, '6'},
      {ffPPM, 24, Kind::Rgb, 8, '3'},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.format) << " " << c.bits << " bits, kind "
                                    << int(c.kind) << ", compression " << int(c.compression));
    auto picture = MakePicture(c.bits, c.kind, 45, 13);
    uint8_t error = 255;
    const auto bytes = SaveBytes(*picture, c.format, c.compression, &error);
    ASSERT_EQ(error, ecNone);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[1], c.magic);
    const std::string path = dir.File("out.pnm");
    WriteFileBytes(path, bytes);
    const RgbImage ours = ToRgb(*picture);
    RgbImage peer;
    ASSERT_TRUE(DecodeWithNetpbm("ppmtoppm < " + ShellQuote(path), peer));
    EXPECT_EQ(Difference(ours, peer), 0);
    auto back = LoadBytes(bytes, c.format);
    ASSERT_NE(back.dib, nullptr);
    EXPECT_EQ(back.error, ecNone);
    EXPECT_EQ(Difference(ToRgb(*back.dib), ours), 0);
    // Plain files, magic 1 to 3, must keep every line to at most 70 characters.
    if (c.magic <= '3') {
      std::istringstream lines(std::string(bytes.begin(), bytes.end()));
      std::string line;
      while (std::getline(lines, line)) EXPECT_LE(line.size(), 70u);
    }
  }
}

TEST(PxM, HeaderCarriesTheDescriptionOnOneLine) {
  auto picture = MakePicture(8, Kind::GrayBlackFirst, 3, 2);
  TpelImageInfo info;
  info.Description = "two\nlines";
  const auto bytes = SaveBytes(*picture, ffPGM, 0, nullptr, &info);
  const std::string text(bytes.begin(), bytes.end());
  // The newline inside the description is written as a space; the 23-byte header is followed by
  // the six 8-bit samples.
  EXPECT_EQ(text.substr(0, 23), "P5\n# two lines\n3 2\n255\n");
  EXPECT_EQ(bytes.size(), 23u + 6);
  // Without a description the comment line is still there.
  const auto plain = SaveBytes(*MakePicture(1, Kind::GrayBlackFirst, 3, 2), ffPBM, 0);
  // A PBM header has no maximum value line, so 10 header bytes plus one byte for each of the two
  // 3-pixel rows make 12.
  EXPECT_EQ(std::string(plain.begin(), plain.begin() + 10), "P4\n# \n3 2\n");
  EXPECT_EQ(plain.size(), 12u);
}

TEST(PxM, WriterRefusesWhatItsFormatCannotHold) {
  struct Case {
    ImageFileFormat format;
    int bits;
    Kind kind;
    uint8_t compression;
    uint8_t error;
  };
  // The last case has both a wrong colour format and an unknown compression and expects the colour
  // error.
  const Case cases[] = {
      {ffPGM, 24, Kind::Rgb, 0, ecColorFormatNotSupported},
      {ffPPM, 8, Kind::GrayBlackFirst, 0, ecColorFormatNotSupported},
      {ffPGM, 8, Kind::Palette, 0, ecColorFormatNotSupported},
      {ffPGM, 4, Kind::GrayBlackFirst, 0, ecColorFormatNotSupported},
      {ffPPM, 32, Kind::Rgb, 0, ecColorFormatNotSupported},
      {ffPGM, 8, Kind::GrayBlackFirst, 8, ecCompressionNotSupported},
      {ffPBM, 1, Kind::GrayBlackFirst, 11, ecCompressionNotSupported},
      {ffPPM, 24, Kind::Rgb, 99, ecCompressionNotSupported},
      {ffPPM, 8, Kind::GrayBlackFirst, 9, ecColorFormatNotSupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << int(c.format) << " " << c.bits << " bits, compression " << int(c.compression));
    uint8_t error = 0;
    SaveBytes(*MakePicture(c.bits, c.kind, 4, 4), c.format, c.compression, &error);
    EXPECT_EQ(error, c.error);
  }
}

TEST(PxM, BadFilesGiveCodes) {
  struct Case {
    const char* what;
    std::string bytes;
    uint8_t error;
    bool image;
  };
  // The first nine cases fail in the header; in "binary data cut" the 3 by 2 P6 needs 18 sample
  // bytes and gets 9.
  const Case cases[] = {
      {"P7", "P7\n3 2\n255\n", ecUnknownFormat, false},
      {"Q5", "Q5\n3 2\n255\n", ecUnknownFormat, false},
      {"one byte", "P", ecUnknownFormat, false},
      {"height missing", "P5\n3\n", ecReadError, false},
      {"letters for the size", "P6\nthree two\n255\n", ecReadError, false},
      {"width 0", "P5\n0 2\n255\n", ecReadError, false},
      {"maximum 0", "P5\n3 2\n0\n", ecReadError, false},
      {"maximum above 65535", "P5\n3 2\n70000\n", ecReadError, false},
      {"size too large", "P4\n99999999999 2\n", ecReadError, false},
      // Too short for the samples: refused before the picture is made.
      {"binary data cut", "P6\n3 2\n255\n123456789", ecFileTooShortForPicture, false},
      {"ASCII data cut", "P2\n3 2\n255\n1 2 3 4", ecFileTooShortForPicture, false},
      // Long enough to hold the samples, but a comment takes the room of the last ones.
      {"ASCII data cut after a comment", "P2\n3 2\n255\n1 2 3 4 # cut\n", ecUnexpectedEof, true},
      {"ASCII bitmap cut", "P1\n3 2\n0 1 0 1", ecUnexpectedEof, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case is loaded with the PPM format hint, including the P5, P2 and P1 files.
    auto loaded = LoadBytes(Bytes(c.bytes), ffPPM);
    EXPECT_EQ(loaded.error, c.error);
    EXPECT_EQ(loaded.dib != nullptr, c.image);
  }
}

}  // namespace
}  // namespace pelmora::test

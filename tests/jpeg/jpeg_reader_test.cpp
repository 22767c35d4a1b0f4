// The reader on files of other programs (libjpeg-turbo's test images and cjpeg output made on
// the spot), its error codes, and damaged files.
#include <gtest/gtest.h>

#include "jpeg/jpeg_test_util.h"

namespace pelmora::test {
namespace {

// libjpeg-turbo's integer transform with pixel replication differs from this reader's transform
// by rounding only.
constexpr int kPeerBound = 4;

// Decodes with djpeg -nosmooth -dct int; false when djpeg fails or warns.
bool PeerDecode(const std::string& path, RgbImage& image, std::string* warnings = nullptr) {
  // stderr goes to a file that is read back with cat, so the exit code is djpeg's own and the
  // messages are still captured for the caller.
  TempDir dir;
  const std::string out = dir.File("peer.pnm"), err = dir.File("err.txt");
  const int rc = RunCommand("djpeg -nosmooth -dct int -outfile " + ShellQuote(out) + " " +
                            ShellQuote(path) + " 2>" + ShellQuote(err));
  std::string text;
  RunCommand("cat " + ShellQuote(err), &text);
  if (warnings) *warnings = text;
  // True on exit status 0 with a readable PNM; any warnings text is only handed back, not checked
  // here.
  return rc == 0 && ReadPnm(out, image);
}

// Reads the whole file into memory and decodes it with the codec.
ReadResult ReadPath(const std::string& path) { return ReadJpeg(ReadFileBytes(path)); }

// Each case gives the expected error and compression code; for files that fail only those two are
// checked, and the rest are compared with djpeg's decode.
TEST(JpegReader, LibjpegTestImages) {
  struct Case {
    const char* file;
    uint8_t error, compression;
  };
  const Case cases[] = {{"testorig.jpg", 0, 21},         {"testimgint.jpg", 0, 21},
                        {"progressive_test.jpg", 0, 22}, {"hubble_deep_field.jpg", 0, 21},
                        {"testimgari.jpg", 43, 21},      {"monkey12.jpg", 20, 21}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const ReadResult r = ReadPath(DataPath(std::string("jpeg/") + c.file));
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.compression, c.compression);
    if (c.error) continue;
    // Progressive files (22) report interlaced 0, sequential files report 1.
    EXPECT_EQ(r.interlaced, c.compression == 22 ? 0 : 1);
    ASSERT_NE(r.dib, nullptr);
    RgbImage peer;
    // Without djpeg the comparison is skipped, but the code checks above still ran.
    if (!HaveTool("djpeg")) continue;
    ASSERT_TRUE(PeerDecode(DataPath(std::string("jpeg/") + c.file), peer));
    EXPECT_LE(MaxDifference(ToRgb(*r.dib), peer), kPeerBound);
  }
  // testorig.ppm is libjpeg's reference decode (smooth upsampling), so only close.
  RgbImage reference;
  ASSERT_TRUE(ReadPnm(DataPath("jpeg/testorig.ppm"), reference));
  const ReadResult r = ReadPath(DataPath("jpeg/testorig.jpg"));
  const RgbImage ours = ToRgb(*r.dib);
  ASSERT_EQ(ours.rgb.size(), reference.rgb.size());
  // The mean absolute difference over all channel bytes must stay under 2.0.
  double sum = 0;
  for (size_t i = 0; i < ours.rgb.size(); ++i) sum += std::abs(ours.rgb[i] - reference.rgb[i]);
  EXPECT_LT(sum / ours.rgb.size(), 2.0);
}

// One source PPM, decoded once from testorig.jpg, is re-encoded by cjpeg with each option set and
// then read by the codec.
TEST(JpegReader, CjpegVariants) {
  if (!HaveTool("cjpeg") || !HaveTool("djpeg")) GTEST_SKIP() << "libjpeg-turbo-progs missing";
  TempDir dir;
  const std::string source = dir.File("src.ppm");
  ASSERT_EQ(RunCommand("djpeg -outfile " + ShellQuote(source) + " " +
                       ShellQuote(DataPath("jpeg/testorig.jpg"))),
            0);
  struct Case {
    const char* options;
    uint8_t error, compression;
    int bits;
  };
  const Case cases[] = {
      {"-sample 1x1", 0, 21, 24},
      {"-sample 2x1", 0, 21, 24},
      {"-sample 2x2", 0, 21, 24},
      {"-grayscale", 0, 21, 8},
      {"-progressive", 0, 22, 24},
      {"-progressive -grayscale", 0, 22, 8},
      {"-restart 1", 0, 21, 24},
      {"-restart 1B", 0, 21, 24},
      {"-progressive -restart 2", 0, 22, 24},
      {"-optimize", 0, 21, 24},
      {"-sample 1x2 -quality 100", 0, 21, 24},
      {"-grayscale -sample 2x2", 0, 21, 8},
      {"-arithmetic", 43, 21, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string file = dir.File("out.jpg");
    ASSERT_EQ(RunCommand(std::string("cjpeg ") + c.options + " -outfile " + ShellQuote(file) + " " +
                         ShellQuote(source)),
              0);
    const ReadResult r = ReadPath(file);
    EXPECT_EQ(r.error, c.error);
    if (c.error) continue;
    EXPECT_EQ(r.compression, c.compression);
    ASSERT_NE(r.dib, nullptr);
    EXPECT_EQ(r.dib->BitCount(), c.bits);
    if (c.bits == 8) {
      // An 8-bit result carries a gray colour table: entry 200 is 200, 200, 200.
      EXPECT_EQ(r.dib->colors[200], (RgbQuad{200, 200, 200, 0}));
    }
    RgbImage peer;
    ASSERT_TRUE(PeerDecode(file, peer));
    EXPECT_LE(MaxDifference(ToRgb(*r.dib), peer), kPeerBound);
  }
}

TEST(JpegReader, DamagedAndUnsupportedFilesGiveCodes) {
  const std::vector<uint8_t> good = ReadFileBytes(DataPath("jpeg/testorig.jpg"));
  const auto segments = Segments(good);
  // Copies the file and changes one body byte of the first segment with that marker; the 4 skips
  // the marker and the length, so bodyOffset 0 is the first byte after the length.
  auto patched = [&](uint16_t marker, size_t bodyOffset, uint8_t value) {
    std::vector<uint8_t> b = good;
    for (const Segment& s : segments)
      if (s.marker == marker) {
        b[s.offset + 4 + bodyOffset] = value;
        break;
      }
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint8_t error;
  };
  // Turns the frame marker into 0xFFC9, the arithmetic-coded sequential frame, leaving everything
  // else as it was.
  std::vector<uint8_t> sof9 = good;
  sof9[segments[0].offset + 1] = 0xD8;
  for (const Segment& s : segments)
    if (s.marker == 0xFFC0) sof9[s.offset + 1] = 0xC9;
  // SOI followed straight by a scan header of length 8 for one component, with no frame header
  // before it.
  std::vector<uint8_t> sosFirst = {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x08, 1, 1, 0, 0, 63, 0};
  // In SOF0 body byte 0 is the precision, byte 5 the component count and byte 7 the first
  // component's sampling byte, so 0x02 gives it a horizontal factor of 0; in DHT byte 0 the value
  // 0x04 asks for table number 4.
  const Case cases[] = {
      {"four components", patched(0xFFC0, 5, 4), 36},
      {"12-bit precision", patched(0xFFC0, 0, 12), 20},
      {"zero sampling factor", patched(0xFFC0, 7, 0x02), 26},
      {"SOF9", sof9, 43},
      {"scan before frame", sosFirst, 39},
      {"Huffman table number 4", patched(0xFFC4, 0, 0x04), 30},
      {"not a JPEG", {'B', 'M', 0, 0}, 9},
      {"empty", {}, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadJpeg(c.bytes).error, c.error);
  }
}

// With -restart 1B cjpeg puts a restart marker after every MCU, so the markers run RST0, RST1,
// RST2 and so on; replacing RST2 with RST5 breaks the order.
TEST(JpegReader, RestartMarkersMustComeInOrder) {
  if (!HaveTool("cjpeg")) GTEST_SKIP();
  TempDir dir;
  const std::string file = dir.File("r.jpg");
  ASSERT_EQ(RunCommand("djpeg " + ShellQuote(DataPath("jpeg/testorig.jpg")) +
                       " | cjpeg -restart 1B -outfile " + ShellQuote(file)),
            0);
  std::vector<uint8_t> bytes = ReadFileBytes(file);
  ASSERT_EQ(ReadJpeg(bytes).error, ecNone);
  size_t p = bytes.size();
  for (size_t i = 0; i + 1 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xD2) {  // the third restart
      p = i;
      break;
    }
  ASSERT_LT(p, bytes.size());
  bytes[p + 1] = 0xD5;
  const ReadResult r = ReadJpeg(bytes);
  EXPECT_EQ(r.error, ecDecompressionNotSupported);
  // The error is reported, but the DIB with the rows decoded before the bad marker is still
  // returned.
  EXPECT_NE(r.dib, nullptr);  // the rows before the fault are kept
}

// A file cut anywhere: a partial image or none, a non-zero code, and never a crash.
TEST(JpegReader, TruncatedFilesKeepWhatWasDecoded) {
  auto photo = LoadPhoto("chelsea.png");
  std::vector<std::vector<uint8_t>> files = {ReadFileBytes(DataPath("jpeg/testorig.jpg")),
                                             ReadFileBytes(DataPath("jpeg/progressive_test.jpg"))};
  if (photo) files.push_back(WriteJpeg(*photo, 80, true).bytes);
  for (const auto& file : files) {
    const ReadResult whole = ReadJpeg(file);
    ASSERT_EQ(whole.error, ecNone);
    // Every cut below 700 bytes, then steps of size / 150; a 6000-byte file, for example, is cut
    // every 40 bytes past 700.
    const size_t step = std::max<size_t>(1, file.size() / 150);
    // The last cut still drops the final two bytes, so no part is a whole file and every part must
    // give an error.
    for (size_t cut = 0; cut < file.size() - 1; cut += (cut < 700 ? 1 : step)) {
      const std::vector<uint8_t> part(file.begin(),
                                      file.begin() + static_cast<std::ptrdiff_t>(cut));
      const ReadResult r = ReadJpeg(part);
      EXPECT_NE(r.error, ecNone) << "cut at " << cut;
      // When a partial image is returned it keeps the full width.
      if (r.dib) {
        EXPECT_EQ(r.dib->Width(), whole.dib->Width());
      }
    }
  }
  // Cut in the middle of the scan: the top of the picture is the same as the whole file's.
  const std::vector<uint8_t>& baseline = files[0];
  // Half of the baseline file ends inside the scan data, giving ecUnknownFormat with a DIB.
  const std::vector<uint8_t> half(
      baseline.begin(), baseline.begin() + static_cast<std::ptrdiff_t>(baseline.size() / 2));
  const ReadResult r = ReadJpeg(half);
  EXPECT_EQ(r.error, ecUnknownFormat);
  ASSERT_NE(r.dib, nullptr);
  const ReadResult whole = ReadJpeg(baseline);
  // The first row's bytes, over the full stride, must equal the whole file's first row.
  EXPECT_TRUE(std::equal(r.dib->RowFromTop(0), r.dib->RowFromTop(0) + r.dib->RowStride(),
                         whole.dib->RowFromTop(0)));
}

// A 9 x 5 blank picture written with a description, then four stray bytes appended after it.
TEST(JpegReader, InformationAndStreamPosition) {
  auto dib = Dib::Create(9, 5, 24);
  TpelImageInfo info;
  info.Description = "abc";
  std::vector<uint8_t> bytes = WriteJpeg(*dib, 50, false, &info).bytes;
  const size_t size = bytes.size();
  bytes.insert(bytes.end(), {1, 2, 3, 4});  // whatever follows the image stays unread
  const ReadResult r = ReadJpeg(bytes);
  EXPECT_EQ(r.error, ecNone);
  // consumed stops at the end of the image, before the appended bytes.
  EXPECT_EQ(r.consumed, static_cast<int64_t>(size));
  EXPECT_EQ(r.info.Description, "abc");
  EXPECT_EQ(r.info.ResolutionUnit, 5);  // JFIF units 0: aspect ratio 1:1
  EXPECT_EQ(r.info.AspectX, 1);
  EXPECT_EQ(r.info.AspectY, 1);
  EXPECT_DOUBLE_EQ(r.info.JfifVersion, 1.1);
  // Trying every reader finds it too.
  TpelImageFileMgr manager;
  MemoryStream stream(bytes);
  // ffByExtension on a stream has no file name to go by, yet the JPEG reader is still found.
  EXPECT_NE(manager.LoadFromStream(&stream, ffByExtension), nullptr);
  EXPECT_EQ(manager.ImageInfo().FileFormat, ffJPEG);
}

}  // namespace
}  // namespace pelmora::test

namespace pelmora::test {
namespace {

// Some encoders pad the end of the scan data with zero bytes before the next marker: a pair of
// them is a zero word the marker loop skips; anything else there is data the image did not use.
TEST(JpegReader, ZeroPaddingAfterScanData) {
  struct Case {
    const char* what;
    std::vector<uint8_t> padding;
    uint8_t error;
  };
  const Case cases[] = {
      {"one zero word", {0, 0}, 0},
      {"three zero words", {0, 0, 0, 0, 0, 0}, 0},
      {"odd zero byte", {0}, 9},
      {"non-zero word", {0, 1}, 9},
  };
  for (const char* file : {"testorig.jpg", "progressive_test.jpg"}) {
    const std::vector<uint8_t> plain = ReadFileBytes(DataPath(std::string("jpeg/") + file));
    const ReadResult reference = ReadJpeg(plain);
    ASSERT_EQ(reference.error, ecNone);
    // Offsets of the markers that follow scan data, last first.
    std::vector<size_t> afterScans;
    const auto segments = Segments(plain);
    for (size_t i = 0; i + 1 < segments.size(); ++i)
      if (segments[i].marker == 0xFFDA)
        afterScans.insert(afterScans.begin(), segments[i + 1].offset);
    ASSERT_FALSE(afterScans.empty());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(file) + ": " + c.what);
      std::vector<uint8_t> padded = plain;
      for (const size_t offset : afterScans)
        padded.insert(padded.begin() + static_cast<std::ptrdiff_t>(offset), c.padding.begin(),
                      c.padding.end());
      // Zero words must be skipped, while an odd zero byte or a non-zero word gives an error.
      const ReadResult r = ReadJpeg(padded);
      EXPECT_EQ(r.error, c.error);
      if (c.error) continue;
      ASSERT_NE(r.dib, nullptr);
      // The padding after the last scan is consumed too, so the reader stops at the padded file's
      // end.
      EXPECT_EQ(r.consumed, static_cast<int64_t>(padded.size()));
      // The pixels must equal those of the unpadded file exactly.
      EXPECT_EQ(r.dib->bits, reference.dib->bits);
    }
  }
}

}  // namespace
}  // namespace pelmora::test

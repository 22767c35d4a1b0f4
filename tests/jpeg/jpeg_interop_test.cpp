// What we write, djpeg reads without a warning and decodes to nearly our own pixels; the CLI
// converts both ways.
#include <gtest/gtest.h>

#include "jpeg/jpeg_test_util.h"

namespace pelmora::test {
namespace {

// Largest per-channel difference allowed between our decode of a file and djpeg's decode of the
// same file.
constexpr int kPeerBound = 4;

// Takes the middle byte of each 3-byte pixel, the green channel, so the input must be a 24-bit
// DIB.
std::unique_ptr<Dib> GrayFromColour(const Dib& colour) {
  auto gray = GrayDib(colour.Width(), colour.Height());
  for (int y = 0; y < colour.Height(); ++y)
    for (int x = 0; x < colour.Width(); ++x)
      gray->RowFromTop(y)[x] = colour.RowFromTop(y)[3 * x + 1];
  return gray;
}

TEST(JpegInterop, PeersReadWhatWeWrite) {
  if (!HaveTool("djpeg")) GTEST_SKIP() << "libjpeg-turbo-progs missing";
  auto colour = LoadPhoto("chelsea.png");  // 451 x 300: partial MCUs on both edges
  auto camera = LoadPhoto("camera.png");
  if (!colour || !camera) GTEST_SKIP() << "ImageMagick missing";
  auto gray = GrayFromColour(*camera);
  TempDir dir;
  // The largest difference seen over all cases, reported as the test property "worst".
  int worst = 0;
  for (const Dib* dib : {colour.get(), gray.get()})
    for (bool progressive : {false, true})
      for (int quality : {1, 10, 40, 75, 90, 100}) {
        SCOPED_TRACE(testing::Message() << dib->BitCount() << " bits, quality " << quality
                                        << (progressive ? " progressive" : " baseline"));
        const WriteResult w = WriteJpeg(*dib, quality, progressive);
        ASSERT_EQ(w.error, ecNone);
        const std::string file = dir.File("ours.jpg"), out = dir.File("peer.pnm");
        ASSERT_TRUE(WriteFileBytes(file, w.bytes));
        std::string warnings;
        // stderr is merged into the captured text, so any warning djpeg prints fails the check
        // that follows.
        ASSERT_EQ(RunCommand("djpeg -nosmooth -dct int -outfile " + ShellQuote(out) + " " +
                                 ShellQuote(file) + " 2>&1",
                             &warnings),
                  0);
        EXPECT_EQ(warnings, "");
        RgbImage peer;
        ASSERT_TRUE(ReadPnm(out, peer));
        // Our own reader decodes the same bytes; djpeg's decode is the reference it must stay
        // close to.
        const ReadResult r = ReadJpeg(w.bytes);
        ASSERT_EQ(r.error, ecNone);
        EXPECT_EQ(r.dib->BitCount(), dib->BitCount());
        const int diff = MaxDifference(ToRgb(*r.dib), peer);
        EXPECT_LE(diff, kPeerBound);
        worst = std::max(worst, diff);
        if (quality == 100) {
          // At quality 100 the decode must also be close to the source picture: within 2 for gray,
          // within 40 for colour.
          EXPECT_LE(MaxDifference(ToRgb(*r.dib), ToRgb(*dib)), dib->BitCount() == 8 ? 2 : 40);
        }
      }
  RecordProperty("worst", worst);
}

TEST(JpegInterop, CommandLineConvertsBothWays) {
  auto colour = LoadPhoto("chelsea.png");
  if (!colour) GTEST_SKIP() << "ImageMagick missing";
  TempDir dir;
  const std::string bmp = dir.File("in.bmp");
  {
    TpelImageFileMgr manager;
    // The manager writes the BMP that the command line then converts.
    manager.SaveToFile(bmp, ffBMP, colour.get());
    ASSERT_EQ(manager.LastError(), ecNone);
  }
  const std::string cli = PELMORA_CLI_PATH;
  for (const char* extra : {"", " --progressive"}) {
    const std::string jpg = dir.File("out.jpg"), back = dir.File("back.bmp");
    ASSERT_EQ(RunCommand(ShellQuote(cli) + " convert " + ShellQuote(bmp) + " " + ShellQuote(jpg) +
                         " --quality 60" + extra),
              0);
    const std::vector<uint8_t> bytes = ReadFileBytes(jpg);
    ASSERT_GT(bytes.size(), 4u);
    const auto segments = Segments(bytes);
    // The third segment the writer emits is the frame header: 0xFFC2 for progressive, 0xFFC0 for
    // baseline.
    EXPECT_EQ(segments[2].marker, *extra ? 0xFFC2 : 0xFFC0);
    // The command writes what the codec writes for the same picture.
    EXPECT_EQ(bytes, WriteJpeg(*colour, 60, *extra != 0).bytes);
    ASSERT_EQ(RunCommand(ShellQuote(cli) + " convert " + ShellQuote(jpg) + " " + ShellQuote(back)),
              0);
    TpelImageFileMgr manager;
    auto decoded = manager.LoadFromFile(back);
    ASSERT_NE(decoded, nullptr);
    // A difference of 0: decoding the JPEG to BMP through the command gives exactly our reader's
    // pixels.
    EXPECT_EQ(MaxDifference(ToRgb(*decoded), ToRgb(*ReadJpeg(bytes).dib)), 0);
  }
}

}  // namespace
}  // namespace pelmora::test

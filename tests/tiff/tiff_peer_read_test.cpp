// Files written by libtiff (tiffcp, from ImageMagick sources) and the test suite's own files
// read to the pixels tiff2rgba gives.
#include <gtest/gtest.h>

#include <memory>

#include "tiff/tiff_test_helpers.h"

namespace pelmora::test {
namespace {

// Uncompressed sources made by ImageMagick, shared by all cases.
class PeerSources {
 public:
  // The static local is built on the first call only. All cases then share one set of converted
  // files, and the conversions run once.
  static PeerSources& Get() {
    static PeerSources sources;
    return sources;
  }
  // Maps a kind such as "rgb" to "rgb.tif" in the shared directory.
  std::string Path(const std::string& kind) const { return dir_.File(kind + ".tif"); }
  // True only when the tools are present and every conversion succeeded. Each case skips
  // otherwise.
  bool ok = false;

 private:
  PeerSources() {
    if (!HaveTiffTools()) return;
    const std::string photo = ShellQuote(DataPath("tiff/coffee_crop.ppm"));
    const std::string bw = ShellQuote(DataPath("tiff/camera_bw.pbm"));
    const std::string im = "/usr/bin/convert ";
    // The && chain stops at the first failing command and leaves ok false.
    ok = RunCommand(im + photo + " -compress none " + ShellQuote(Path("rgb"))) == 0 &&
         RunCommand(im + photo + " -colorspace Gray -type Grayscale -compress none " +
                    ShellQuote(Path("gray"))) == 0 &&
         RunCommand(im + photo + " -colorspace Gray -type Grayscale -depth 4 -compress none " +
                    ShellQuote(Path("gray4"))) == 0 &&
         RunCommand(im + photo + " -colors 40 -type Palette -compress none " +
                    ShellQuote(Path("palette"))) == 0 &&
         RunCommand(im + photo + " -alpha opaque -type TrueColorAlpha -compress none " +
                    ShellQuote(Path("rgba"))) == 0 &&
         RunCommand(im + bw + " -compress none " + ShellQuote(Path("bw"))) == 0;
    // A long picture with every run length exercises every fax code.
    ok = ok && WritePbm(dir_.File("runs.pbm"), *RunLengthPattern()) &&
         RunCommand(im + ShellQuote(dir_.File("runs.pbm")) + " -compress none " +
                    ShellQuote(Path("runs"))) == 0;
  }
  // The directory lives as long as the static object, so the sources stay on disk for every case
  // in the run.
  TempDir dir_;
};

struct PeerCase {
  const char* source;
  const char* options;  // tiffcp options
  // Compared with the compression code that our reader reports for the file.
  uint8_t compression;  // what the codec must report
};

// Lets gtest show a failing case by its source and tiffcp options instead of raw struct bytes.
void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.source << " " << c.options; }

class PeerRead : public ::testing::TestWithParam<PeerCase> {};

TEST_P(PeerRead, MatchesTiff2rgba) {
  const PeerCase& c = GetParam();
  PeerSources& sources = PeerSources::Get();
  if (!sources.ok) GTEST_SKIP() << "libtiff tools or ImageMagick missing";
  if (c.compression == TpelTIFFImage::kLzw && !LzwAvailable())
    GTEST_SKIP() << "the LZW coder is not part of the build yet";
  TempDir dir;
  const std::string file = dir.File("peer.tif");
  // tiffcp re-encodes the shared source with the case's options. PeerPixels then turns that file
  // into the expected pixels.
  ASSERT_EQ(RunCommand(std::string("tiffcp ") + c.options + " " +
                       ShellQuote(sources.Path(c.source)) + " " + ShellQuote(file) + " 2>&1"),
            0);
  RgbImage expected;
  ASSERT_TRUE(PeerPixels(file, expected));
  const OurRead ours = ReadTiff(file);
  ASSERT_TRUE(ours.dib);
  EXPECT_EQ(ours.error, ecNone);
  EXPECT_EQ(ours.compression, c.compression);
  // A difference of 0 means every pixel matches exactly.
  EXPECT_EQ(MaxDifference(ToRgb(*ours.dib), expected), 0);
}

constexpr uint8_t kNone = TpelTIFFImage::kNone, kLzw = TpelTIFFImage::kLzw,
                  kPack = TpelTIFFImage::kPackBits, kG31 = TpelTIFFImage::kT4OneDimensional,
                  kG32 = TpelTIFFImage::kT4TwoDimensional, kG4 = TpelTIFFImage::kT6;

// The tiffcp options cover -B (big-endian), -r (rows per strip), -p separate (planar), lzw:2
// (horizontal predictor), g3:2d and g3:fill, and -f lsb2msb (reversed fill order).
INSTANTIATE_TEST_SUITE_P(
    Tiffcp, PeerRead,
    ::testing::Values(
        PeerCase{"rgb", "-c none", kNone}, PeerCase{"rgb", "-c none -B -r 5", kNone},
        PeerCase{"rgb", "-c lzw", kLzw}, PeerCase{"rgb", "-c lzw:2 -B", kLzw},
        PeerCase{"rgb", "-c packbits -r 7", kPack}, PeerCase{"rgb", "-c packbits -B", kPack},
        PeerCase{"rgb", "-p separate -c none -r 9", kNone},
        PeerCase{"rgb", "-p separate -c none -B", kNone},
        PeerCase{"rgb", "-p separate -c packbits -r 4", kPack},
        PeerCase{"rgb", "-p separate -c lzw:2 -r 8 -B", kLzw}, PeerCase{"rgba", "-c none", kNone},
        PeerCase{"rgba", "-c lzw:2", kLzw}, PeerCase{"rgba", "-c packbits -B", kPack},
        PeerCase{"gray", "-c none -B", kNone}, PeerCase{"gray", "-c lzw -r 3", kLzw},
        PeerCase{"gray", "-c lzw:2 -B", kLzw}, PeerCase{"gray", "-c packbits -r 6", kPack},
        PeerCase{"gray4", "-c none", kNone}, PeerCase{"gray4", "-c packbits -B", kPack},
        PeerCase{"palette", "-c none", kNone}, PeerCase{"palette", "-c none -B", kNone},
        PeerCase{"palette", "-c lzw -B", kLzw}, PeerCase{"palette", "-c packbits -r 5", kPack},
        PeerCase{"bw", "-c none", kNone}, PeerCase{"bw", "-c none -B -r 10", kNone},
        PeerCase{"bw", "-c lzw", kLzw}, PeerCase{"bw", "-c packbits -B", kPack},
        PeerCase{"bw", "-c g3", kG31}, PeerCase{"bw", "-c g3:2d -r 20", kG32},
        PeerCase{"bw", "-c g3:fill -B", kG31}, PeerCase{"bw", "-c g3:2d:fill", kG32},
        PeerCase{"bw", "-c g4", kG4}, PeerCase{"bw", "-c g4 -r 16 -B", kG4},
        PeerCase{"bw", "-c g4 -f lsb2msb", kG4}, PeerCase{"bw", "-c g3:2d -f lsb2msb", kG32},
        PeerCase{"runs", "-c g3", kG31}, PeerCase{"runs", "-c g3:2d", kG32},
        PeerCase{"runs", "-c g4", kG4}, PeerCase{"runs", "-c packbits", kPack}));

// A file name under the "tiff/" data directory and the compression code expected for it.
struct SuiteCase {
  const char* file;
  uint8_t compression;
};

class SuiteRead : public ::testing::TestWithParam<SuiteCase> {};

TEST_P(SuiteRead, MatchesTiff2rgba) {
  const SuiteCase& c = GetParam();
  if (!HaveTiffTools()) GTEST_SKIP() << "libtiff tools missing";
  if (c.compression == TpelTIFFImage::kLzw && !LzwAvailable())
    GTEST_SKIP() << "the LZW coder is not part of the build yet";
  const std::string file = DataPath(std::string("tiff/") + c.file);
  TempDir dir;
  const std::string copy = dir.File(c.file);
  // PeerPixels works on a copy in a temporary directory, while our reader opens the data file
  // itself.
  ASSERT_EQ(RunCommand("cp " + ShellQuote(file) + " " + ShellQuote(copy)), 0);
  RgbImage expected;
  ASSERT_TRUE(PeerPixels(copy, expected));
  const OurRead ours = ReadTiff(file);
  ASSERT_TRUE(ours.dib);
  EXPECT_EQ(ours.error, ecNone);
  EXPECT_EQ(ours.compression, c.compression);
  EXPECT_EQ(MaxDifference(ToRgb(*ours.dib), expected), 0);
}

INSTANTIATE_TEST_SUITE_P(Testsuite, SuiteRead,
                         ::testing::Values(SuiteCase{"l1.tiff", kNone}, SuiteCase{"fax4.tiff", kG4},
                                           SuiteCase{"hpredict.tiff", kLzw},
                                           SuiteCase{"planar.tiff", kLzw}));

// Layouts the codec does not read give their codes, not garbage.
TEST(PeerRead, UnsupportedLayoutsGiveTheirCodes) {
  PeerSources& sources = PeerSources::Get();
  if (!sources.ok) GTEST_SKIP() << "libtiff tools or ImageMagick missing";
  TempDir dir;
  // A command that writes a layout we do not read to the OUT file, and the error code expected for
  // it.
  struct Case {
    std::string command;
    ErrorCode error;
  } cases[] = {
      {"/usr/bin/convert " + ShellQuote(DataPath("tiff/coffee_crop.ppm")) +
           " -colorspace Lab -compress none OUT",
       ecColorDepthNotSupported},
      {"tiffcp -c zip " + ShellQuote(sources.Path("rgb")) + " OUT", ecCompressionNotSupported},
      {"tiffcp -t -c none " + ShellQuote(sources.Path("rgb")) + " OUT", ecFormatNotSupported},
  };
  for (const Case& c : cases) {
    const std::string file = dir.File("unsupported.tif");
    std::string command = c.command;
    // Every case writes the same temporary file, so each read sees only the file from its own
    // command.
    command.replace(command.find("OUT"), 3, ShellQuote(file));
    // The command must succeed, so a failure below comes from our reader and not from the tool.
    ASSERT_EQ(RunCommand(command + " 2>/dev/null"), 0) << command;
    SCOPED_TRACE(command);
    // Each layout is refused outright, with no partial picture.
    ExpectRead(ReadTiff(file), c.error, false);
  }
}

}  // namespace
}  // namespace pelmora::test

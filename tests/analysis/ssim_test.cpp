// SSIM against scikit-image's structural_similarity on the same float64 luma arrays, and the
// one-pass measure against the separate ones.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/similarity.h"
#include "analysis/structural_similarity.h"
#include "base/error_codes.h"
#include "imaging/image.h"
#include "platform/bitmap_convert.h"
#include "support/image_fixtures.h"
#include "support/test_support.h"

namespace pelmora {
namespace {

using test::RgbImage;

// Absolute paths to the interpreter that runs the scikit-image script and to the ImageMagick tool;
// the comparison test skips when either is missing.
const char* const kPython = "/usr/bin/python3";
const char* const kConvert = "/usr/bin/convert";

// Reads pairs of PPM files named on standard input (one pair a line) and prints the SSIM of
// their luma, or "none" where scikit-image refuses the size.
const char* const kOracle = R"PY(
import sys
import numpy as np
from skimage.metrics import structural_similarity

def luma(path):
    data = open(path, 'rb').read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1
    width, height = int(fields[1]), int(fields[2])
    rgb = np.frombuffer(data, dtype=np.uint8, count=width * height * 3, offset=pos)
    rgb = rgb.reshape(height, width, 3).astype(np.float64)
    return 0.299 * rgb[:, :, 0] + 0.587 * rgb[:, :, 1] + 0.114 * rgb[:, :, 2]

for line in sys.stdin:
    a, b = line.split()
    try:
        value = structural_similarity(luma(a), luma(b), gaussian_weights=True, sigma=1.5,
                                      use_sample_covariance=False, data_range=255)
        print(repr(float(value)))
    except ValueError:
        print('none')
)PY";

// True only when the import exits with status 0; all output of the probe is discarded.
bool HaveSkimage() {
  return test::RunCommand(std::string(kPython) + " -c 'import skimage.metrics' >/dev/null 2>&1") ==
         0;
}

// RgbImage holds red, green, blue per pixel, while the callback is asked for byte k of a 24-bit
// pixel in blue, green, red order, hence index 2 - k: k = 0 reads the red slot's neighbour at
// offset 2, the blue value.
std::unique_ptr<Dib> DibFromRgb(const RgbImage& image) {
  return test::MakeDib(image.width, image.height, 24, [&](int x, int y, int k) {
    return image.rgb[(static_cast<size_t>(y) * image.width + x) * 3 + (2 - k)];
  });
}

// Fills in the order y, x, channel, so rgb ends up as width x height x 3 bytes, row after row, in
// the layout DibFromRgb indexes.
RgbImage Pattern(int width, int height, const std::function<uint8_t(int, int, int)>& value) {
  RgbImage image{width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) image.rgb.push_back(value(x, y, c));
  return image;
}

// The same seed gives the same picture; the inclusive range low..high is drawn once per channel,
// so the three channels of a pixel differ.
RgbImage Noise(int width, int height, unsigned seed, int low, int high) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> level(low, high);
  return Pattern(width, height, [&](int, int, int) { return static_cast<uint8_t>(level(random)); });
}

// The photo passed through ImageMagick (`options` between input and a PPM output).
bool Variant(const test::TempDir& dir, const std::string& source, const std::string& options,
             const std::string& name, RgbImage& out) {
  // `options` goes into the command unquoted, so it may carry a pipe that sends a lossy copy
  // through a second convert; -depth 8 keeps the PPM at one byte per sample.
  const std::string path = dir.File(name + ".ppm");
  const std::string command = std::string(kConvert) + " " + test::ShellQuote(source) + " " +
                              options + " -depth 8 " + test::ShellQuote("ppm:" + path);
  return test::RunCommand(command + " 2>/dev/null") == 0 && test::ReadPnm(path, out);
}

// The name is only shown through SCOPED_TRACE; every pair built here has two pictures of equal
// size.
struct Pair {
  std::string name;
  RgbImage a;
  RgbImage b;
};

// All pairs go to the oracle in one run: each is written as two PPM files, listed one pair a line,
// and the output is read back one line per pair in the same order.
TEST(Ssim, EqualsScikitImageOnATableOfPairs) {
  if (!HaveSkimage()) GTEST_SKIP() << "python3-skimage not installed (scripts/setup.sh test)";
  if (!test::HaveTool(kConvert)) GTEST_SKIP() << "ImageMagick not installed";
  test::TempDir dir;
  std::vector<Pair> pairs;
  // Photos against their JPEG, GIF and blurred versions, scaled so the test stays quick.
  const std::string photo = test::DataPath("photos/chelsea.png");
  const std::string coffee = test::DataPath("resample/coffee.png");
  RgbImage chelsea, chelseaJpeg, chelseaGif, chelseaBlur, cup, cupJpeg, cupTiny;
  // The later variants read chelsea.ppm written by this call, so it must run first.
  ASSERT_TRUE(Variant(dir, photo, "-resize 240x", "chelsea", chelsea));
  ASSERT_TRUE(Variant(dir, dir.File("chelsea.ppm"), "-quality 20 jpg:- | /usr/bin/convert jpg:-",
                      "chelsea-jpeg", chelseaJpeg));
  ASSERT_TRUE(Variant(dir, dir.File("chelsea.ppm"), "-colors 32 gif:- | /usr/bin/convert gif:-",
                      "chelsea-gif", chelseaGif));
  ASSERT_TRUE(Variant(dir, dir.File("chelsea.ppm"), "-blur 0x2", "chelsea-blur", chelseaBlur));
  // The ! forces exactly 150 x 97, ignoring the aspect ratio.
  ASSERT_TRUE(Variant(dir, coffee, "-resize 150x97!", "cup", cup));
  ASSERT_TRUE(Variant(dir, dir.File("cup.ppm"), "-quality 5 jpg:- | /usr/bin/convert jpg:-",
                      "cup-jpeg", cupJpeg));
  // Eleven pixels on each side is the smallest size the oracle accepts in these pairs; 10 x 10 and
  // 11 x 10 below get "none".
  ASSERT_TRUE(Variant(dir, coffee, "-resize 11x11!", "cup-tiny", cupTiny));
  pairs.push_back({"photo and its JPEG", chelsea, chelseaJpeg});
  pairs.push_back({"photo and its GIF", chelsea, chelseaGif});
  pairs.push_back({"photo and its blur", chelsea, chelseaBlur});
  pairs.push_back({"JPEG and blur", chelseaJpeg, chelseaBlur});
  pairs.push_back({"second photo and a poor JPEG", cup, cupJpeg});
  pairs.push_back({"identical photos", cup, cup});
  const auto flat = [](int w, int h, uint8_t v) {
    return Pattern(w, h, [v](int, int, int) { return v; });
  };
  // Both pictures have zero variance, so the value rests only on the means and the stabilising
  // constants.
  pairs.push_back({"two equal flat images", flat(40, 30, 128), flat(40, 30, 128)});
  pairs.push_back({"black and white", flat(40, 30, 0), flat(40, 30, 255)});
  pairs.push_back({"flat and noise", flat(33, 21, 100), Noise(33, 21, 1, 0, 255)});
  pairs.push_back({"two noises", Noise(64, 64, 2, 0, 255), Noise(64, 64, 3, 0, 255)});
  pairs.push_back(
      {"colour stripes and gray",
       Pattern(50, 20,
               [](int x, int, int c) { return static_cast<uint8_t>((x * 37 + c * 90) % 256); }),
       flat(50, 20, 90)});
  // The window just fits: one position, then one row of positions.
  pairs.push_back({"11 x 11", cupTiny, Noise(11, 11, 4, 0, 255)});
  // Eleven rows allow just one row of window positions; the narrow level ranges keep the contrast
  // low.
  pairs.push_back({"200 x 11", Noise(200, 11, 5, 50, 60), Noise(200, 11, 6, 40, 70)});
  // No window fits: no SSIM here, an error there.
  pairs.push_back({"1 pixel wide", Noise(1, 40, 7, 0, 255), Noise(1, 40, 8, 0, 255)});
  pairs.push_back({"40 x 1", Noise(40, 1, 9, 0, 255), Noise(40, 1, 10, 0, 255)});
  pairs.push_back({"10 x 10", Noise(10, 10, 11, 0, 255), Noise(10, 10, 12, 0, 255)});
  pairs.push_back({"11 x 10", Noise(11, 10, 13, 0, 255), Noise(11, 10, 14, 0, 255)});

  // Paths are separated by a single space, matching line.split() in the script.
  std::string list;
  for (size_t i = 0; i < pairs.size(); ++i) {
    const std::string a = dir.File("a" + std::to_string(i) + ".ppm");
    const std::string b = dir.File("b" + std::to_string(i) + ".ppm");
    ASSERT_TRUE(test::WritePpm(a, pairs[i].a) && test::WritePpm(b, pairs[i].b));
    list += a + " " + b + "\n";
  }
  {
    // The streams are temporaries, closed at the end of each statement, so both files are complete
    // before the script runs.
    std::ofstream(dir.File("oracle.py")) << kOracle;
    std::ofstream(dir.File("pairs.txt")) << list;
  }
  std::string output;
  // The script's standard output is captured; a non-zero exit, such as a failed import or a read
  // error, stops the test.
  ASSERT_EQ(test::RunCommand(std::string(kPython) + " " + test::ShellQuote(dir.File("oracle.py")) +
                                 " < " + test::ShellQuote(dir.File("pairs.txt")),
                             &output),
            0);
  std::istringstream lines(output);
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.name);
    std::string expected;
    // A missing line means the script printed fewer results than pairs, so the remaining checks
    // cannot be matched up.
    ASSERT_TRUE(std::getline(lines, expected));
    const std::optional<double> ours =
        StructuralSimilarity(*DibFromRgb(pair.a), *DibFromRgb(pair.b));
    // The script prints "none" where scikit-image raised ValueError; ours must then give no value
    // either.
    if (expected == "none") {
      EXPECT_FALSE(ours.has_value());
    } else {
      ASSERT_TRUE(ours.has_value());
      // An absolute tolerance: luma is computed in float64 on both sides but summed in a different
      // order.
      EXPECT_NEAR(*ours, std::stod(expected), 1e-6);
    }
  }
}

// The one walk over the rows gives what the separate measures give, for 24-bit and other
// depths, in either order of the two pictures.
TEST(Ssim, OnePassEqualsTheSeparateMeasures) {
  // b is a plus a column offset of (x % 7) - 3, from -3 at x = 0 to +3 at x = 6, clamped to
  // 0..255, so the pictures are close but not equal.
  const RgbImage a = Noise(57, 23, 21, 0, 255);
  const RgbImage b = Pattern(57, 23, [&](int x, int y, int c) {
    const int v = a.rgb[(static_cast<size_t>(y) * 57 + x) * 3 + c] + (x % 7) - 3;
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  });
  const auto dibA = DibFromRgb(a);
  const auto dibB = DibFromRgb(b);
  // The one walk must give exactly the values of the separate calls: the doubles are compared with
  // EXPECT_EQ, not within a tolerance.
  const SimilarityMeasures m = MeasureSimilarities(*dibA, *dibB, false, nullptr);
  double gray = 0;
  ASSERT_TRUE(m.measured);
  EXPECT_EQ(m.rgb, MeasureSimilarity(*dibA, *dibB, &gray, false, nullptr));
  EXPECT_EQ(m.gray, gray);
  ASSERT_TRUE(m.ssim.has_value());
  EXPECT_EQ(m.ssim, StructuralSimilarity(*dibA, *dibB));
  // Swapping the pictures must not change a single bit.
  EXPECT_EQ(m.ssim, StructuralSimilarity(*dibB, *dibA));
  EXPECT_LT(*m.ssim, 1.0);
  EXPECT_EQ(StructuralSimilarity(*dibA, *dibA), 1.0);

  // An 8-bit gray picture is measured through its 24-bit copy.
  const auto gray8 = test::MakeDib(20, 20, 8, [](int x, int y, int) { return uint8_t(x * 9 + y); });
  // The same levels as gray8, stored as 24 bits with the level in all three bytes.
  const auto gray24 =
      test::MakeDib(20, 20, 24, [](int x, int y, int) { return uint8_t(x * 9 + y); });
  const auto other =
      test::MakeDib(20, 20, 24, [](int x, int y, int) { return uint8_t(x * 8 + y); });
  EXPECT_EQ(StructuralSimilarity(*gray8, *other), StructuralSimilarity(*gray24, *other));

  // Different sizes: nothing measured, no SSIM.
  const SimilarityMeasures differ = MeasureSimilarities(
      *dibA, *test::MakeDib(5, 5, 24, [](int, int, int) { return 0; }), false, nullptr);
  // measured false marks that no values were computed.
  EXPECT_FALSE(differ.measured);
  EXPECT_FALSE(differ.ssim.has_value());
}

// The unrounded mean of a pass over the stored rows on one path.
std::optional<double> PassMean(const Dib& a, const Dib& b, SsimPath path) {
  // Rows are fed one at a time in stored order; Mean gives no value when no window fits.
  StructuralSimilarityPass pass(a.Width(), a.Height(), path);
  for (int r = 0; r < a.Height(); ++r) pass.AddRows(a.StoredRow(r), b.StoredRow(r));
  return pass.Mean();
}

// Every vector path gives the very same unrounded mean: bits, not a tolerance (a multiply and
// an add contracted into one rounding on one path only shows here). Widths around the vector
// lengths, and a photo.
TEST(Ssim, EveryPathGivesTheSameBits) {
  // Only vector paths this processor supports are checked; the plain path is always the reference.
  std::vector<SsimPath> paths;
  for (const SsimPath path : {SsimPath::kAvx2, SsimPath::kAvx512})
    if (SsimPathAvailable(path)) paths.push_back(path);
  if (paths.empty()) GTEST_SKIP() << "this processor has only the plain path";
  std::vector<Pair> pairs;
  // Widths just below, at and just above the vector lengths leave tails of every size; the seeds
  // width and width + 100 make the two pictures differ.
  for (const int width : {11, 12, 13, 15, 17, 19, 27, 64, 131})
    pairs.push_back({"noise " + std::to_string(width), Noise(width, 23, width, 0, 255),
                     Noise(width, 23, width + 100, 0, 255)});
  TpelImage photo;
  ASSERT_EQ(photo.LoadFromFile(test::DataPath("photos/chelsea.png")), ecNone);
  // The conversion returns nothing on failure, which the assertion below catches.
  const auto photo24 = ConvertTo24Bits(*photo.DibHandle());
  ASSERT_TRUE(photo24);
  const RgbImage chelsea = Pattern(photo24->Width(), photo24->Height(), [&](int x, int y, int c) {
    // Rows are stored blue, green, red, so 2 - c picks red for c = 0.
    return photo24->RowFromTop(y)[3 * x + 2 - c];
  });
  const RgbImage disturbed = Pattern(chelsea.width, chelsea.height, [&](int x, int y, int c) {
    // An offset of ((x·7 + y·3 + c) mod 11) - 5, from -5 to +5: x = 1, y = 0, c = 0 gives 7 - 5 =
    // 2. The result is clamped.
    const int v = chelsea.rgb[(static_cast<size_t>(y) * chelsea.width + x) * 3 + c] +
                  ((x * 7 + y * 3 + c) % 11) - 5;
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  });
  pairs.push_back({"photo and a disturbed copy", chelsea, disturbed});
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.name);
    const auto a = DibFromRgb(pair.a);
    const auto b = DibFromRgb(pair.b);
    // Every picture here is at least 11 wide and 23 high, so the plain pass must give a value.
    const std::optional<double> plain = PassMean(*a, *b, SsimPath::kPlain);
    ASSERT_TRUE(plain.has_value());
    // Equality of the optional doubles compares exact bits, so a single different rounding fails.
    for (const SsimPath path : paths)
      EXPECT_EQ(PassMean(*a, *b, path), plain) << "path " << static_cast<int>(path);
  }
}

}  // namespace
}  // namespace pelmora

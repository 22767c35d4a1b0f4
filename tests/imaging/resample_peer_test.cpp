// ImageMagick as the oracle: its -fx bilinear sampling, its RMSE metric and its negation.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/similarity.h"
#include "imaging/coordinate_map.h"
#include "imaging/image_color.h"
#include "imaging/image_transform.h"
#include "support/image_fixtures.h"
#include "support/test_support.h"

namespace pelmora {
namespace {

using test::RgbImage;

// Every ImageMagick command in this file is built from this fixed path, and HaveImageMagick checks
// for it.
const char* const kConvert = "/usr/bin/convert";

// Returns true only when running convert -version exits with status 0; its output is discarded, so
// a missing install only skips the tests.
bool HaveImageMagick() {
  return test::RunCommand(std::string(kConvert) + " -version >/dev/null 2>&1") == 0;
}

// Builds a 24-bit Dib from an interleaved PPM image and reverses each pixel's three samples, so
// channel k = 0 reads the third sample of the triple.
std::unique_ptr<Dib> DibFromRgb(const RgbImage& image) {
  return test::MakeDib(image.width, image.height, 24, [&](int x, int y, int k) {
    // The size_t cast keeps y times width from being computed in int.
    return image.rgb[(static_cast<size_t>(y) * image.width + x) * 3 + (2 - k)];
  });
}

// A photo scaled by ImageMagick to the given size, as PPM in the folder.
bool Photo(const test::TempDir& dir, const std::string& name, int width, int height,
           RgbImage& out) {
  const std::string path = dir.File(name);
  // The "!" forces the exact size regardless of aspect ratio, and -depth 8 keeps one byte per
  // sample for ReadPnm.
  const std::string command = std::string(kConvert) + " " +
                              test::ShellQuote(test::DataPath("resample/coffee.png")) +
                              " -resize " + std::to_string(width) + "x" + std::to_string(height) +
                              "! -depth 8 " + test::ShellQuote(path);
  // ReadPnm runs only if convert succeeded, because && short-circuits.
  return test::RunCommand(command) == 0 && test::ReadPnm(path, out);
}

// Our bilinear resize against ImageMagick sampling the very same fixed-point positions
// (x + fx/256 with fx = (i·C11 >> 2) & 255) with its own bilinear interpolation in floating
// point. It rounds where we truncate, so every sample is equal or one below.
TEST(Peer, BilinearMatchesImageMagickAtTheSamePositions) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick not installed";
  test::TempDir dir;
  RgbImage photo;
  // The 160 x 107 size must match the 160.0 and 107.0 in the matrix below, or the positions would
  // differ from those Resize uses.
  ASSERT_TRUE(Photo(dir, "source.ppm", 160, 107, photo));
  auto source = test::ImageOf(DibFromRgb(photo));
  for (const auto& [width, height] : {std::pair{97, 61}, std::pair{230, 170}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    TpelImage result;
    result.SetWidth(width);
    result.SetHeight(height);
    TpelImageTransform transform;
    transform.SetSourceImage(0, source.get());
    transform.SetResultImage(&result);
    ASSERT_NE(transform.Resize(ipBilinear), nullptr);

    // m11 and m22 are source over result size. For 97 columns, m11 = 1.6495, and the map holds C11
    // = round(1.6495 x 1024) = 1689.
    InverseMatrix m;
    m.m11 = static_cast<float>(160.0 / width);
    m.m22 = static_cast<float>(107.0 / height);
    const CoordinateMap map(m, width, height);
    // The -fx expression assumes the 10-bit layout, so the wide path must not be taken here.
    ASSERT_FALSE(map.Wide());
    // floor(i*C11/4)/256 equals x + fx/256. For i = 1: floor(1689/4) = 422, and 422/256 = 1.648,
    // which is column 1 at fraction 166. v.p samples the second image, the photo.
    const std::string expression = "v.p{floor(i*" + std::to_string(map.C11()) + "/4)/256,floor(j*" +
                                   std::to_string(map.C22()) + "/4)/256}";
    const std::string out = dir.File("fx.ppm");
    // The xc:black canvas is the first image and only sets the output size for -fx.
    ASSERT_EQ(
        test::RunCommand(std::string(kConvert) + " -size " + std::to_string(width) + "x" +
                         std::to_string(height) + " xc:black " +
                         test::ShellQuote(dir.File("source.ppm")) + " -interpolate bilinear -fx " +
                         test::ShellQuote(expression) + " -depth 8 " + test::ShellQuote(out)),
        0);
    RgbImage expected;
    ASSERT_TRUE(test::ReadPnm(out, expected));
    const RgbImage ours = test::ToRgb(*result.DibHandle());
    ASSERT_EQ(ours.rgb.size(), expected.rgb.size());
    size_t equal = 0;
    for (size_t k = 0; k < ours.rgb.size(); ++k) {
      const int d = ours.rgb[k] - expected.rgb[k];
      ASSERT_TRUE(d == 0 || d == -1)
          << "sample " << k << ": " << int(ours.rgb[k]) << " vs " << int(expected.rgb[k]);
      equal += d == 0;
    }
    // Requiring more than a third of the samples to be exact rules out a result that is one below
    // everywhere.
    EXPECT_GT(equal, ours.rgb.size() / 3);
  }
}

// The RGB similarity is 100 x (1 - normalised RMSE over the three channels), which is what
// ImageMagick's compare reports as RMSE.
TEST(Peer, RgbSimilarityMatchesImageMagickRmse) {
  if (!HaveImageMagick() || !test::HaveTool("compare")) GTEST_SKIP() << "ImageMagick not installed";
  test::TempDir dir;
  RgbImage photo;
  ASSERT_TRUE(Photo(dir, "a.ppm", 600, 400, photo));
  const std::string a = dir.File("a.ppm"), b = dir.File("b.ppm");
  // A quality-30 JPEG round trip gives a distorted copy b of the same size.
  ASSERT_EQ(
      test::RunCommand(std::string(kConvert) + " " + test::ShellQuote(a) + " -quality 30 jpg:- | " +
                       kConvert + " - -depth 8 " + test::ShellQuote(b)),
      0);
  RgbImage other;
  ASSERT_TRUE(test::ReadPnm(b, other));
  std::string report;
  // The exit status is not checked. The normalised RMSE is read from the captured report instead.
  test::RunCommand("/usr/bin/compare -metric RMSE " + test::ShellQuote(a) + " " +
                       test::ShellQuote(b) + " null: 2>&1",
                   &report);
  // The number after '(' is the normalised value in the range 0 to 1.
  const size_t open = report.find('(');
  ASSERT_NE(open, std::string::npos) << report;
  const double rmse = std::stod(report.substr(open + 1));
  // Guards against a copy so close to the original that the comparison would prove nothing.
  ASSERT_GT(rmse, 0.001);
  // Starting at -1 makes EXPECT_GT(gray, rgb) fail if MeasureSimilarity never writes the gray
  // value.
  double gray = -1;
  const double rgb =
      MeasureSimilarity(*DibFromRgb(photo), *DibFromRgb(other), &gray, false, nullptr);
  EXPECT_NEAR(rgb, (1 - rmse) * 100, 2e-5);  // compare prints six significant digits
  EXPECT_GT(gray, rgb);                      // JPEG errors partly cancel across channels
  EXPECT_LT(gray, 100);
}

TEST(Peer, InvertMatchesImageMagickNegate) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick not installed";
  test::TempDir dir;
  RgbImage photo;
  ASSERT_TRUE(Photo(dir, "a.ppm", 123, 77, photo));
  ASSERT_EQ(test::RunCommand(std::string(kConvert) + " " + test::ShellQuote(dir.File("a.ppm")) +
                             " -negate -depth 8 " + test::ShellQuote(dir.File("n.ppm"))),
            0);
  RgbImage negated;
  ASSERT_TRUE(test::ReadPnm(dir.File("n.ppm"), negated));
  auto image = test::ImageOf(DibFromRgb(photo));
  TpelImageColor color;
  color.SetSourceImage(0, image.get());
  // Source and result are the same image, so the inversion runs in place.
  color.SetResultImage(image.get());
  color.Invert();
  ASSERT_EQ(color.Error, ecNone);
  // A difference of 0 requires every inverted byte to equal ImageMagick's negation exactly.
  EXPECT_EQ(test::MaxDifference(test::ToRgb(*image->DibHandle()), negated), 0);
}

}  // namespace
}  // namespace pelmora

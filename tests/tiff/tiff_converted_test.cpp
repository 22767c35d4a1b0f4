// TIFF files whose samples are converted into a DIB: 16-bit and floating-point samples, CMYK,
// YCbCr and JPEG strips, made by ImageMagick, tiffcp and Pillow (or laid out here where no peer
// writes the layout) and compared with the peer's own reading of the samples; and cut files of
// each kind, which keep their rows so far and give a code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <tuple>

#include "codecs/tiff/tiff_tag_mgr.h"
#include "platform/stream.h"
#include "tiff/tiff_test_helpers.h"

namespace pelmora::test {
namespace {

constexpr const char* kIm = "/usr/bin/convert ";

int Narrow(int v) { return (v * 255 + 32767) / 65535; }

// ImageMagick's samples of a file as raw big-endian 16-bit values (format "rgb" or "cmyk").
bool PeerSamples16(const std::string& path, const std::string& format, std::vector<int>& samples) {
  std::string out;
  if (RunCommand(kIm + ShellQuote(path) + " -depth 16 -endian MSB " + format + ":- 2>/dev/null",
                 &out) != 0)
    return false;
  samples.resize(out.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = (static_cast<uint8_t>(out[2 * i]) << 8) | static_cast<uint8_t>(out[2 * i + 1]);
  return !samples.empty();
}

// The peer's RGB samples narrowed as the reader narrows them.
bool PeerRgbNarrowed(const std::string& path, int width, int height, RgbImage& image) {
  std::vector<int> s;
  if (!PeerSamples16(path, "rgb", s) || s.size() != size_t(width) * height * 3) return false;
  image.width = width;
  image.height = height;
  image.rgb.resize(s.size());
  for (size_t i = 0; i < s.size(); ++i) image.rgb[i] = static_cast<uint8_t>(Narrow(s[i]));
  return true;
}

// The peer's CMYK samples, narrowed, through R = 255 - min(255, C + K) (and G, B alike).
bool PeerCmykFormula(const std::string& path, int width, int height, RgbImage& image) {
  std::vector<int> s;
  if (!PeerSamples16(path, "cmyk", s) || s.size() != size_t(width) * height * 4) return false;
  image.width = width;
  image.height = height;
  image.rgb.clear();
  for (size_t p = 0; p < s.size(); p += 4) {
    const int k = Narrow(s[p + 3]);
    for (int c = 0; c < 3; ++c)
      image.rgb.push_back(static_cast<uint8_t>(255 - std::min(255, Narrow(s[p + c]) + k)));
  }
  return true;
}

class Sources {
 public:
  static Sources& Get() {
    static Sources sources;
    return sources;
  }
  std::string Path(const std::string& name) const { return dir_.File(name + ".tif"); }
  std::string Photo() const { return ShellQuote(DataPath("tiff/coffee_crop.ppm")); }
  bool ok = false;

 private:
  Sources() {
    if (!HaveTiffTools()) return;
    const std::string rgb = ShellQuote(Path("rgb16"));
    ok = RunCommand(kIm + Photo() + " -depth 16 -compress none " + rgb) == 0 &&
         RunCommand(kIm + Photo() + " -colorspace CMYK -compress none " +
                    ShellQuote(Path("cmyk8"))) == 0 &&
         RunCommand(kIm + Photo() + " -colorspace CMYK -depth 16 -compress none " +
                    ShellQuote(Path("cmyk16"))) == 0 &&
         RunCommand(kIm + Photo() + " -compress none " + ShellQuote(Path("rgb8"))) == 0;
  }
  TempDir dir_;
};

enum class Expect { kRgbNarrowed, kCmykFormula, kLibtiff };

struct PeerCase {
  const char* name;
  const char* command;  // {src} and {out}; made from the photo with ImageMagick when src is "-"
  const char* source;
  Expect expect;
  int tolerance;
  int bitCount;
  const char* why;  // when the tolerance is not 0
};

void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.name; }

std::string Expand(std::string text, const std::string& src, const std::string& out) {
  for (auto [key, value] : {std::pair<std::string, std::string>{"{src}", src}, {"{out}", out}})
    for (size_t at; (at = text.find(key)) != std::string::npos;)
      text.replace(at, key.size(), value);
  return text;
}

class ConvertedPeer : public ::testing::TestWithParam<PeerCase> {};

TEST_P(ConvertedPeer, MatchesThePeersSamples) {
  const PeerCase& c = GetParam();
  Sources& sources = Sources::Get();
  if (!sources.ok) GTEST_SKIP() << "libtiff tools or ImageMagick missing";
  TempDir dir;
  const std::string file = dir.File("peer.tif");
  const std::string src =
      std::string(c.source) == "-" ? sources.Photo() : ShellQuote(sources.Path(c.source));
  const std::string command = Expand(c.command, src, ShellQuote(file));
  if (command.find("python3") != std::string::npos &&
      RunCommand("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
    GTEST_SKIP() << "Pillow missing";
  ASSERT_EQ(RunCommand(command + " 2>&1"), 0) << command;
  const OurRead ours = ReadTiff(file);
  ASSERT_TRUE(ours.dib);
  EXPECT_EQ(ours.error, ecNone);
  EXPECT_EQ(ours.dib->BitCount(), c.bitCount);
  const int width = ours.dib->Width(), height = ours.dib->Height();
  RgbImage expected;
  switch (c.expect) {
    case Expect::kRgbNarrowed: ASSERT_TRUE(PeerRgbNarrowed(file, width, height, expected)); break;
    case Expect::kCmykFormula: ASSERT_TRUE(PeerCmykFormula(file, width, height, expected)); break;
    case Expect::kLibtiff: ASSERT_TRUE(PeerPixels(file, expected)); break;
  }
  EXPECT_LE(MaxDifference(ToRgb(*ours.dib), expected), c.tolerance) << c.why;
  // ImageMagick's own 8-bit rendering of 16-bit gray and RGB is within 1 (it rounds gray
  // through its luma path).
  if (c.expect == Expect::kRgbNarrowed) {
    RgbImage rendered;
    ASSERT_TRUE(DecodeWithImageMagick(file, rendered));
    EXPECT_LE(MaxDifference(ToRgb(*ours.dib), rendered), 1);
  }
}

constexpr Expect kRgb = Expect::kRgbNarrowed, kCmyk = Expect::kCmykFormula,
                 kTiff = Expect::kLibtiff;
const char* const kExact = "";

INSTANTIATE_TEST_SUITE_P(
    Peers, ConvertedPeer,
    ::testing::Values(
        PeerCase{"rgb16", "cp {src} {out}", "rgb16", kRgb, 0, 24, kExact},
        PeerCase{"rgb16_lzw_predictor_be", "tiffcp -B -c lzw:2 {src} {out}", "rgb16", kRgb, 0, 24,
                 kExact},
        PeerCase{"rgb16_packbits_strips", "tiffcp -c packbits -r 5 {src} {out}", "rgb16", kRgb, 0,
                 24, kExact},
        PeerCase{"rgba16",
                 "/usr/bin/convert {src} -depth 16 -alpha set -channel A -evaluate set 60% "
                 "+channel -compress lzw {out}",
                 "-", kRgb, 0, 32, kExact},
        PeerCase{"gray16", "/usr/bin/convert {src} -colorspace Gray -depth 16 -compress none {out}",
                 "-", kRgb, 0, 8, kExact},
        PeerCase{"gray16_min_is_white_lzw",
                 "/usr/bin/convert {src} -colorspace Gray -depth 16 -define "
                 "tiff:photometric=min-is-white -compress lzw {out}",
                 "-", kRgb, 0, 8, kExact},
        PeerCase{
            "gray16_alpha",
            "/usr/bin/convert {src} -colorspace Gray -depth 16 -alpha set -compress none {out}",
            "-", kRgb, 0, 8, kExact},
        PeerCase{"float_rgb",
                 "/usr/bin/convert {src} -define quantum:format=floating-point -depth 32 -compress "
                 "none {out}; test -s {out}",
                 "-", kRgb, 1, 24,
                 "ImageMagick stores the float as a 16-bit level first, then narrows"},
        PeerCase{"float_gray_lzw_float_predictor",
                 "/usr/bin/convert {src} -colorspace Gray -define quantum:format=floating-point "
                 "-depth 32 -compress lzw {out}",
                 "-", kRgb, 1, 8,
                 "ImageMagick stores the float as a 16-bit level first, then narrows"},
        PeerCase{"float_rgb_lzw_predictor_be",
                 "/usr/bin/convert {src} -define quantum:format=floating-point -depth 32 "
                 "-compress none {out}.f.tif; tiffcp -B -c lzw:2 {out}.f.tif {out}",
                 "-", kRgb, 1, 24,
                 "ImageMagick stores the float as a 16-bit level first, then narrows"},
        PeerCase{"cmyk8", "cp {src} {out}", "cmyk8", kCmyk, 0, 24, kExact},
        PeerCase{"cmyk8_planar_lzw", "tiffcp -p separate -c lzw:2 {src} {out}", "cmyk8", kCmyk, 0,
                 24, kExact},
        PeerCase{"cmyk16", "cp {src} {out}", "cmyk16", kCmyk, 0, 24, kExact},
        PeerCase{"cmyk16_lzw_predictor_be", "tiffcp -B -c lzw:2 {src} {out}", "cmyk16", kCmyk, 0,
                 24, kExact},
        PeerCase{"ycbcr_pillow",
                 "/usr/bin/python3 -c \"from PIL import Image; import sys; "
                 "Image.open(sys.argv[1]).convert('YCbCr').save(sys.argv[2])\" {src} {out}",
                 "-", kTiff, 1, 24, "libtiff converts in fixed point"},
        PeerCase{"ycbcr_pillow_lzw",
                 "/usr/bin/python3 -c \"from PIL import Image; import sys; "
                 "Image.open(sys.argv[1]).convert('YCbCr').save(sys.argv[2], "
                 "compression='tiff_lzw')\" {src} {out}",
                 "-", kTiff, 1, 24, "libtiff converts in fixed point"},
        PeerCase{"jpeg_rgb", "tiffcp -c jpeg:r -r 16 {src} {out}", "rgb8", kTiff, 4, 24,
                 "JPEG: the inverse transforms differ"},
        PeerCase{
            "jpeg_gray",
            "/usr/bin/convert {src} -colorspace Gray -type Grayscale -compress none {out}.g.tif && "
            "tiffcp -c jpeg -r 24 {out}.g.tif {out}",
            "-", kTiff, 4, 8, "JPEG: the inverse transforms differ"}));

// A YCbCr file tiffcp makes (JPEG with 2 x 2 chroma): libjpeg smooths the chroma when it
// enlarges it, this reader repeats it, so single pixels at colour edges differ more; the mean
// stays small.
TEST(ConvertedTiff, JpegYCbCrStripsMatchLibtiff) {
  Sources& sources = Sources::Get();
  if (!sources.ok) GTEST_SKIP() << "libtiff tools or ImageMagick missing";
  TempDir dir;
  const std::string file = dir.File("jpeg.tif");
  ASSERT_EQ(RunCommand("tiffcp -c jpeg:90 -r 16 " + ShellQuote(sources.Path("rgb8")) + " " +
                       ShellQuote(file)),
            0);
  const OurRead ours = ReadTiff(file);
  ASSERT_TRUE(ours.dib);
  EXPECT_EQ(ours.error, ecNone);
  RgbImage expected;
  ASSERT_TRUE(PeerPixels(file, expected));
  const RgbImage got = ToRgb(*ours.dib);
  ASSERT_EQ(got.rgb.size(), expected.rgb.size());
  double sum = 0;
  for (size_t i = 0; i < got.rgb.size(); ++i) sum += std::abs(got.rgb[i] - expected.rgb[i]);
  EXPECT_LT(sum / got.rgb.size(), 2.0);
  EXPECT_LE(MaxDifference(got, expected), 40);
}

// A single-strip file of the given samples, little-endian, with extra tags.
std::vector<uint8_t> SingleStripTiff(int width, int height, int samples, int bits, int photometric,
                                     const std::vector<uint8_t>& pixels,
                                     const std::function<void(TpelTAGMgr&)>& edit = nullptr) {
  TpelTAGMgr ifd;
  ifd.AddLong(tiff_tag::ImageWidth, static_cast<uint32_t>(width));
  ifd.AddLong(tiff_tag::ImageLength, static_cast<uint32_t>(height));
  const std::vector<uint16_t> depth(static_cast<size_t>(samples), static_cast<uint16_t>(bits));
  ifd.AddShorts(tiff_tag::BitsPerSample, depth);
  ifd.AddShort(tiff_tag::SamplesPerPixel, static_cast<uint16_t>(samples));
  ifd.AddShort(tiff_tag::Compression, 1);
  ifd.AddShort(tiff_tag::Photometric, static_cast<uint16_t>(photometric));
  ifd.AddLong(tiff_tag::StripOffsets, 8);
  ifd.AddLong(tiff_tag::StripByteCounts, static_cast<uint32_t>(pixels.size()));
  ifd.AddLong(tiff_tag::RowsPerStrip, static_cast<uint32_t>(height));
  if (edit) edit(ifd);
  const uint32_t ifdOffset = static_cast<uint32_t>(8 + pixels.size() + (pixels.size() & 1));
  std::vector<uint8_t> file = {'I', 'I', 42, 0};
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(ifdOffset >> (8 * i)));
  file.insert(file.end(), pixels.begin(), pixels.end());
  if (pixels.size() & 1) file.push_back(0);
  const std::vector<uint8_t> bytes = ifd.Serialize(ifdOffset, 0, false);
  file.insert(file.end(), bytes.begin(), bytes.end());
  return file;
}

// Subsampled YCbCr, which no peer here writes uncompressed: blocks laid out here from varied
// samples (odd sizes, so the last blocks are partial), read as libtiff reads them.
TEST(ConvertedTiff, SubsampledYCbCrBlocksMatchLibtiff) {
  if (!HaveTiffTools()) GTEST_SKIP() << "libtiff tools missing";
  TempDir dir;
  const int width = 11, height = 7;
  // The last case has studio-range ReferenceBlackWhite (16 235 128 240 128 240).
  for (auto [h, v, studio] :
       {std::tuple{1, 1, false}, {2, 1, false}, {2, 2, false}, {4, 2, false}, {2, 2, true}}) {
    SCOPED_TRACE(testing::Message() << h << " x " << v << (studio ? " studio range" : ""));
    std::vector<uint8_t> blocks;
    uint32_t seed = 12345;
    auto next = [&seed] {
      return static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    };
    const int rowsOfBlocks = (height + v - 1) / v, blocksPerRow = (width + h - 1) / h;
    for (int i = 0; i < rowsOfBlocks * blocksPerRow; ++i)
      for (int k = 0; k < h * v + 2; ++k) blocks.push_back(next());
    const auto file = SingleStripTiff(width, height, 3, 8, 6, blocks, [&](TpelTAGMgr& t) {
      const uint16_t sub[2] = {static_cast<uint16_t>(h), static_cast<uint16_t>(v)};
      t.AddShorts(530, sub);
      if (studio) {
        std::vector<uint8_t> rationals;
        for (uint32_t value : {16u, 235u, 128u, 240u, 128u, 240u})
          for (uint32_t part : {value, 1u})
            for (int b = 0; b < 4; ++b) rationals.push_back(static_cast<uint8_t>(part >> (8 * b)));
        t.Add(tiff_tag::ReferenceBlackWhite, ttRational, 6, rationals);
      }
    });
    const std::string path = dir.File("ycc.tif");
    ASSERT_TRUE(WriteFileBytes(path, file));
    const OurRead ours = ReadTiffBytes(file);
    ASSERT_TRUE(ours.dib);
    EXPECT_EQ(ours.error, ecNone);
    RgbImage expected;
    ASSERT_TRUE(PeerPixels(path, expected));
    // libtiff converts in fixed point, and with a reference range other than 0..255 it first
    // truncates the rescaled Y, Cb and Cr to integers; this reader keeps them exact.
    EXPECT_LE(MaxDifference(ToRgb(*ours.dib), expected), studio ? 3 : 1);
  }
}

// Planar copies of contiguous 16-bit files (tiffcp does not write planar 16-bit files) read to
// the same pixels; samples of both byte orders.
TEST(ConvertedTiff, PlanarSixteenBitSamplesReadLikeContiguousOnes) {
  const int width = 5, height = 3;
  for (auto [samples, photometric] : {std::pair{3, 2}, {4, 5}, {4, 2}}) {
    SCOPED_TRACE(testing::Message() << samples << " samples, photometric " << photometric);
    std::vector<uint8_t> chunky, planar(static_cast<size_t>(width * height * samples * 2));
    for (int p = 0; p < width * height; ++p)
      for (int s = 0; s < samples; ++s) {
        const int value = (p * 4099 + s * 13007) % 65536;
        chunky.push_back(static_cast<uint8_t>(value));
        chunky.push_back(static_cast<uint8_t>(value >> 8));
        const size_t at = static_cast<size_t>((s * width * height + p) * 2);
        planar[at] = static_cast<uint8_t>(value);
        planar[at + 1] = static_cast<uint8_t>(value >> 8);
      }
    const OurRead a =
        ReadTiffBytes(SingleStripTiff(width, height, samples, 16, photometric, chunky));
    const int planeBytes = width * height * 2;
    // One strip per plane.
    std::vector<uint8_t> file =
        SingleStripTiff(width, height, samples, 16, photometric, planar, [&](TpelTAGMgr& t) {
          std::vector<uint32_t> offsets, counts;
          for (int s = 0; s < samples; ++s) {
            offsets.push_back(static_cast<uint32_t>(8 + s * planeBytes));
            counts.push_back(static_cast<uint32_t>(planeBytes));
          }
          t.AddLongs(tiff_tag::StripOffsets, offsets);
          t.AddLongs(tiff_tag::StripByteCounts, counts);
          t.AddShort(tiff_tag::PlanarConfig, 2);
        });
    const OurRead b = ReadTiffBytes(file);
    ASSERT_TRUE(a.dib && b.dib);
    EXPECT_EQ(a.error, ecNone);
    EXPECT_EQ(b.error, ecNone);
    EXPECT_EQ(a.dib->bits, b.dib->bits);
    // The first pixel: its samples narrowed (and through the CMYK formula).
    const uint8_t* first = a.dib->RowFromTop(0);
    const int s0 = Narrow(0), s1 = Narrow(13007), s2 = Narrow(26014);
    if (photometric == 2) {
      EXPECT_EQ(first[2], s0);
      EXPECT_EQ(first[1], s1);
      EXPECT_EQ(first[0], s2);
      if (samples == 4) {
        EXPECT_EQ(first[3], Narrow(39021));
      }
    } else {
      const int k = Narrow(39021);
      EXPECT_EQ(first[2], 255 - std::min(255, s0 + k));
      EXPECT_EQ(first[0], 255 - std::min(255, s2 + k));
    }
  }
}

// Floating-point samples are clamped to 0..1 before scaling; not-a-number reads as black.
TEST(ConvertedTiff, FloatSamplesAreClampedAndScaled) {
  const float values[] = {-0.5f, 0.0f, 0.5f, 1.0f, 7.0f, std::nanf("")};
  std::vector<uint8_t> pixels(sizeof values);
  std::memcpy(pixels.data(), values, sizeof values);
  const OurRead read = ReadTiffBytes(SingleStripTiff(
      6, 1, 1, 32, 1, pixels, [](TpelTAGMgr& t) { t.AddShort(tiff_tag::SampleFormat, 3); }));
  ASSERT_TRUE(read.dib);
  EXPECT_EQ(read.error, ecNone);
  const uint8_t* row = read.dib->RowFromTop(0);
  EXPECT_EQ(std::vector<uint8_t>(row, row + 6), (std::vector<uint8_t>{0, 0, 128, 255, 255, 0}));
}

// Kinds that stay refused keep a code; cut files of every new kind keep their rows so far.
TEST(ConvertedTiff, RefusedKindsAndCutFilesGiveTheirCodes) {
  const std::vector<uint8_t> sixteen(5 * 4 * 2 * 3, 0x80);
  struct Case {
    const char* name;
    std::function<void(TpelTAGMgr&)> edit;
    ErrorCode code;
  } cases[] = {
      {"half float", [](TpelTAGMgr& t) { t.AddShort(tiff_tag::SampleFormat, 3); },
       ecBitDepthNotSupported},
      {"floating predictor on integers", [](TpelTAGMgr& t) { t.AddShort(tiff_tag::Predictor, 3); },
       ecPredictorBitDepth},
      {"deflate", [](TpelTAGMgr& t) { t.AddShort(tiff_tag::Compression, 8); },
       ecCompressionNotSupported},
      {"fill order 2", [](TpelTAGMgr& t) { t.AddShort(tiff_tag::FillOrder, 2); },
       ecBitOrderNotSupported},
      {"CIE Lab", [](TpelTAGMgr& t) { t.AddShort(tiff_tag::Photometric, 8); },
       ecBitDepthNotSupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRead(ReadTiffBytes(SingleStripTiff(5, 4, 3, 16, 2, sixteen, c.edit)), c.code, false);
  }
  // Cut in the third row: the file cannot hold the rows, and is refused before the picture is
  // made.
  for (auto [samples, photometric, bits] :
       {std::tuple{3, 2, 16}, {4, 5, 8}, {4, 5, 16}, {3, 6, 8}, {1, 1, 32}}) {
    SCOPED_TRACE(testing::Message()
                 << samples << " samples, photometric " << photometric << ", " << bits << " bits");
    const int rowBytes = 5 * samples * bits / 8;
    // Samples that convert to a colour other than black.
    std::vector<uint8_t> pixels(static_cast<size_t>(rowBytes * 4), photometric == 6 ? 0xC0 : 0x40);
    auto file = SingleStripTiff(5, 4, samples, bits, photometric, pixels, [&](TpelTAGMgr& t) {
      if (bits == 32) t.AddShort(tiff_tag::SampleFormat, 3);
      if (photometric == 6) {
        const uint16_t sub[2] = {1, 1};
        t.AddShorts(530, sub);
      }
    });
    // The IFD first and the strip last, cut in the middle of row 3.
    const size_t ifdOffset = file[4] | (file[5] << 8);
    std::vector<uint8_t> moved = {'I', 'I', 42, 0, 8, 0, 0, 0};
    TpelTAGMgr ifd;
    MemoryStream stream(file);
    TpelBufferStream buffer;
    buffer.Attach(&stream);
    ASSERT_TRUE(ifd.ReadIfd(buffer, 0, static_cast<uint32_t>(ifdOffset)));
    const uint32_t stripAt = 8 + ifd.ByteSize();
    const uint32_t offsets[1] = {stripAt};
    ifd.AddLongs(tiff_tag::StripOffsets, offsets);
    const std::vector<uint8_t> bytes = ifd.Serialize(8, 0, false);
    moved.insert(moved.end(), bytes.begin(), bytes.end());
    moved.insert(moved.end(), pixels.begin(), pixels.begin() + 2 * rowBytes + rowBytes / 2);
    const OurRead read = ReadTiffBytes(moved);
    EXPECT_EQ(read.error, ecFileTooShortForPicture);
    EXPECT_FALSE(read.dib);
  }
}

}  // namespace
}  // namespace pelmora::test

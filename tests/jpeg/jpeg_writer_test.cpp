// The writer's bytes: marker sequence, frame and scan headers, quantisation tables, the gray and
// progressive forms, density and comment, and its refusals.
#include <gtest/gtest.h>

#include "codecs/jpeg/dct.h"
#include "codecs/jpeg/huffman.h"
#include "codecs/jpeg/simd_level.h"
#include "jpeg/jpeg_test_util.h"
#include "platform/crc32.h"

namespace pelmora::test {
namespace {

// Each channel byte follows its own function of x and y and wraps modulo 256, so the picture has
// colour and detail in both directions without randomness.
std::unique_ptr<Dib> Gradient24(int w, int h) {
  auto dib = Dib::Create(w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = dib->RowFromTop(y) + 3 * x;
      p[0] = static_cast<uint8_t>(x * 7 + y);
      p[1] = static_cast<uint8_t>(y * 5);
      p[2] = static_cast<uint8_t>(255 - x * 3);
    }
  return dib;
}

std::vector<uint16_t> MarkersOf(const std::vector<Segment>& segments) {
  std::vector<uint16_t> out;
  for (const Segment& s : segments) out.push_back(s.marker);
  return out;
}

// Returns n bytes from offset; offset + n must not exceed bytes.size().
std::vector<uint8_t> Head(const std::vector<uint8_t>& bytes, size_t offset, size_t n) {
  return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                              bytes.begin() + static_cast<std::ptrdiff_t>(offset + n));
}

TEST(JpegWriter, BaselineColourFileHasTheFixedMarkerSequence) {
  auto dib = Gradient24(300, 200);  // 0x12C x 0xC8
  const WriteResult w = WriteJpeg(*dib, 75, false);
  ASSERT_EQ(w.error, ecNone);
  const auto segments = Segments(w.bytes);
  // Baseline colour order: SOI, APP0, SOF0, two DQT, two DHT, SOS, EOI.
  EXPECT_EQ(MarkersOf(segments), (std::vector<uint16_t>{0xFFD8, 0xFFE0, 0xFFC0, 0xFFDB, 0xFFDB,
                                                        0xFFC4, 0xFFC4, 0xFFDA, 0xFFD9}));
  // JFIF 1.01, aspect ratio 1:1 without a resolution, no thumbnail.
  EXPECT_EQ(Head(w.bytes, segments[1].offset, 18),
            (std::vector<uint8_t>{0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0,
                                  1, 0, 0}));
  // SOF0 gives length 17, precision 8, then height 0x00C8 = 200 before width 0x012C = 300, then
  // three components. Component 1 samples 2x2 with quantisation table 0; components 2 and 3 sample
  // 1x1 with table 1.
  EXPECT_EQ(Head(w.bytes, segments[2].offset, 19),
            (std::vector<uint8_t>{0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0xC8, 0x01, 0x2C, 0x03, 0x01,
                                  0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01}));
  // A DQT body is one precision/number byte plus 64 one-byte entries; table 0 comes first, then
  // table 1.
  EXPECT_EQ(segments[3].body.size(), 65u);
  EXPECT_EQ(segments[3].body[0], 0x00);
  EXPECT_EQ(segments[4].body[0], 0x01);
  // One DHT per table number: DC then AC.
  EXPECT_EQ(segments[5].body[0], 0x00);
  // The first DHT byte packs class in the high nibble and number in the low one, so 0x00 and 0x01
  // open with DC tables 0 and 1.
  EXPECT_EQ(segments[6].body[0], 0x01);
  // SOS gives length 12 and three components with DC/AC table pairs 0x00, 0x11, 0x11. The spectral
  // range is 0..0x3F with Ah/Al 0.
  EXPECT_EQ(Head(w.bytes, segments[7].offset, 14),
            (std::vector<uint8_t>{0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11,
                                  0x00, 0x3F, 0x00}));
  // The file must end exactly on EOI, with nothing after it.
  EXPECT_EQ(w.bytes[w.bytes.size() - 2], 0xFF);
  EXPECT_EQ(w.bytes.back(), 0xD9);
  // Two writes of the same picture are the same bytes.
  EXPECT_EQ(WriteJpeg(*dib, 75, false).bytes, w.bytes);
}

TEST(JpegWriter, QuantisationTablesFollowTheQualityRule) {
  auto dib = Gradient24(16, 16);
  struct Case {
    int quality;
    std::vector<uint8_t> lumaFirst10;
    uint8_t lumaMax, chromaFirst;
  };
  const Case cases[] = {
      {100, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 1, 1},
      {50, {25, 17, 19, 22, 19, 16, 25, 22, 20, 22}, 191, 27},
      {1, {160, 110, 120, 140, 120, 100, 160, 140, 130, 140}, 255, 170},
  };
  // Entries are read from offset 1 to skip the precision/number byte, in file order. At quality
  // 100 every entry is 1; at quality 1 the largest entry is capped at 255.
  for (const Case& c : cases) {
    const auto segments = Segments(WriteJpeg(*dib, c.quality, false).bytes);
    const std::vector<uint8_t>& luma = segments[3].body;
    const std::vector<uint8_t>& chroma = segments[4].body;
    EXPECT_EQ(std::vector<uint8_t>(luma.begin() + 1, luma.begin() + 11), c.lumaFirst10)
        << "quality " << c.quality;
    EXPECT_EQ(*std::max_element(luma.begin() + 1, luma.end()), c.lumaMax) << c.quality;
    EXPECT_EQ(chroma[1], c.chromaFirst) << c.quality;
  }
}

TEST(JpegWriter, GrayDibGivesOneComponent) {
  auto dib = GrayDib(20, 9);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 20; ++x) dib->RowFromTop(y)[x] = static_cast<uint8_t>(x * 12 + y);
  const WriteResult w = WriteJpeg(*dib, 80, false);
  ASSERT_EQ(w.error, ecNone);
  const auto segments = Segments(w.bytes);
  EXPECT_EQ(MarkersOf(segments),
            (std::vector<uint16_t>{0xFFD8, 0xFFE0, 0xFFC0, 0xFFDB, 0xFFC4, 0xFFDA, 0xFFD9}));
  // SOF0 of one component: length 11, height 9, width 0x14 = 20, sampling 1x1 with table 0.
  EXPECT_EQ(Head(w.bytes, segments[2].offset, 13),
            (std::vector<uint8_t>{0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x09, 0x00, 0x14, 0x01, 0x01,
                                  0x11, 0x00}));
  // SOS of one component with DC and AC table 0 and the full spectral range.
  EXPECT_EQ(Head(w.bytes, segments[5].offset, 10),
            (std::vector<uint8_t>{0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00}));
  // A white-first table writes the same picture: the samples are gray levels, not indices.
  auto inverted = GrayDib(20, 9, true);
  // In a white-first table, index 255 - v means level v, so this DIB holds the same levels as dib.
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 20; ++x)
      inverted->RowFromTop(y)[x] = static_cast<uint8_t>(255 - (x * 12 + y));
  EXPECT_EQ(WriteJpeg(*inverted, 80, false).bytes, w.bytes);
  // One non-gray entry makes the table a palette: three components.
  dib->colors[200] = RgbQuad{0, 0, 255, 0};
  // Body byte 5 is the component count, after precision, height and width.
  EXPECT_EQ(Segments(WriteJpeg(*dib, 80, false).bytes)[2].body[5], 3);
}

TEST(JpegWriter, ProgressiveScriptForColourAndGray) {
  auto dib = Gradient24(40, 24);
  const WriteResult w = WriteJpeg(*dib, 60, true);
  ASSERT_EQ(w.error, ecNone);
  std::vector<std::vector<uint8_t>> scans;
  std::vector<std::vector<uint8_t>> tablesBefore;
  std::vector<uint8_t> pending;
  // pending gathers the first byte of each DHT since the last SOS, so tablesBefore[i] lists the
  // tables defined just before scan i.
  for (const Segment& s : Segments(w.bytes)) {
    if (s.marker == 0xFFC2) {
      // The progressive frame must still declare three components.
      EXPECT_EQ(s.body[5], 3);
    }
    if (s.marker == 0xFFC0) ADD_FAILURE() << "baseline frame in a progressive file";
    if (s.marker == 0xFFC4) pending.push_back(s.body[0]);
    if (s.marker == 0xFFDA) {
      scans.push_back(s.body);
      tablesBefore.push_back(pending);
      pending.clear();
    }
  }
  // Each scan body is the component count, component/table pairs, Ss, Se and the Ah/Al byte. The
  // sequence is a DC first scan with Al 1, then AC 1..63 per component, then a DC refinement
  // (0x10) and the AC refinements.
  const std::vector<std::vector<uint8_t>> expected = {{3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 0, 0x01},
                                                      {1, 1, 0x00, 1, 63, 0x01},
                                                      {1, 2, 0x11, 1, 63, 0x01},
                                                      {1, 3, 0x11, 1, 63, 0x01},
                                                      {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 0, 0x10},
                                                      {1, 1, 0x00, 1, 63, 0x10},
                                                      {1, 2, 0x11, 1, 63, 0x10},
                                                      {1, 3, 0x11, 1, 63, 0x10}};
  EXPECT_EQ(scans, expected);
  // The DC refinement scan gets no DHT before it. Each AC scan gets the AC table of its component:
  // 0x10 for luma, 0x11 for chroma.
  const std::vector<std::vector<uint8_t>> tables = {{0x00, 0x01}, {0x10}, {0x11}, {0x11},
                                                    {},           {0x10}, {0x11}, {0x11}};
  EXPECT_EQ(tablesBefore, tables);

  auto gray = GrayDib(33, 17);
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 33; ++x) gray->RowFromTop(y)[x] = static_cast<uint8_t>(x * x + y);
  scans.clear();
  for (const Segment& s : Segments(WriteJpeg(*gray, 60, true).bytes))
    if (s.marker == 0xFFDA) scans.push_back(s.body);
  // Gray progressive uses no successive approximation: a DC scan, then AC bands 1..5 and 6..63,
  // all with Ah/Al 0.
  EXPECT_EQ(scans,
            (std::vector<std::vector<uint8_t>>{
                {1, 1, 0x00, 0, 0, 0x00}, {1, 1, 0x00, 1, 5, 0x00}, {1, 1, 0x00, 6, 63, 0x00}}));
}

TEST(JpegWriter, DensityAndCommentComeFromTheInformationRecord) {
  auto dib = Gradient24(8, 8);
  TpelImageInfo info;
  info.SetResolutionUnit(0);  // inch
  info.SetXResolution(300);
  info.SetYResolution(150.4);
  info.Description = "abc";
  const WriteResult w = WriteJpeg(*dib, 90, false, &info);
  ASSERT_EQ(w.error, ecNone);
  const auto segments = Segments(w.bytes);
  EXPECT_EQ(segments[1].body[7], 1);  // dots per inch
  // 300 and 150 as big-endian 16-bit densities; 150.4 is written as 150.
  EXPECT_EQ(Head(segments[1].body, 8, 4), (std::vector<uint8_t>{0x01, 0x2C, 0x00, 0x96}));
  ASSERT_EQ(segments[2].marker, 0xFFFE);
  EXPECT_EQ(Head(w.bytes, segments[2].offset, 8),
            (std::vector<uint8_t>{0xFF, 0xFE, 0x00, 0x06, 'a', 'b', 'c', 0}));
  // A record in use holds pixels per metre (the DIB's unit); that is written as dots per inch.
  info.SetResolutionUnit(1);
  info.SetXResolution(28.35);
  info.SetYResolution(28.35);
  // Offsets 7..11 of the APP0 body are the unit byte and the two 16-bit densities.
  EXPECT_EQ(Head(Segments(WriteJpeg(*dib, 90, false, &info).bytes)[1].body, 7, 5),
            (std::vector<uint8_t>{1, 0, 72, 0, 72}));
  // Read back: the comment, and the density as pixels per metre.
  const ReadResult r = ReadJpeg(WriteJpeg(*dib, 90, false, &info).bytes);
  EXPECT_EQ(r.info.Description, "abc");
  EXPECT_EQ(r.info.ResolutionUnit, 6);
  // 72 dpi as pixels per metre is 72 / 0.0254, about 2834.65; the DIB header holds it rounded to
  // 2835.
  EXPECT_NEAR(r.info.XResolutionPerMetre, 72 / 0.0254, 1e-6);
  EXPECT_EQ(r.dib->header.xPelsPerMeter, 2835);
}

// The bytes are the program's measurement: they must not move when the code is reworked or when
// another vector path runs. The sums were taken from the plain path.
TEST(JpegWriter, BytesArePinnedAndIndependentOfTheVectorPath) {
  // Neither 123 nor 77 is a multiple of 16, so partial MCUs at the right and bottom edges are
  // covered.
  auto dib = Gradient24(123, 77);
  for (int y = 0; y < 77; ++y)
    for (int x = 0; x < 123; ++x)
      dib->RowFromTop(y)[3 * x + 1] ^= static_cast<uint8_t>((x * y) & 0x3F);
  // The vector level is global and is restored after the loop so later tests run on it. No ASSERT
  // sits in between, so the restore always runs.
  const int saved = jpeg::VectorLevel();
  std::vector<uint32_t> sums;
  for (int level = 0; level <= jpeg::MaxVectorLevel(); ++level) {
    jpeg::SetVectorLevel(level);
    for (bool progressive : {false, true})
      for (int quality : {5, 75, 100})
        sums.push_back(Crc32(WriteJpeg(*dib, quality, progressive).bytes));
  }
  jpeg::SetVectorLevel(saved);
  const std::vector<uint32_t> expected = {3334546455u, 1555157547u, 2133745010u,
                                          2857091315u, 3435068432u, 1967409483u};
  // Indexing by i % 6 holds every vector level to the same six sums.
  for (size_t i = 0; i < sums.size(); ++i) EXPECT_EQ(sums[i], expected[i % expected.size()]) << i;
}

TEST(JpegWriter, RefusesWhatItCannotWriteWithoutWritingAnything) {
  auto dib16 = Dib::Create(8, 8, 16);
  auto dib4 = Dib::Create(8, 8, 4);
  for (const Dib* dib : {dib16.get(), dib4.get()}) {
    const WriteResult w = WriteJpeg(*dib, 75, false);
    // 16-bit and 4-bit DIBs are both refused with the same code and leave the stream empty.
    EXPECT_EQ(w.error, ecBitDepthNotSupported);
    EXPECT_TRUE(w.bytes.empty());
  }
}

TEST(JpegWriter, OnePixelImageIsOneMcuOfThatColour) {
  auto dib = Dib::Create(1, 1, 24);
  dib->bits[0] = 30, dib->bits[1] = 140, dib->bits[2] = 220;
  for (bool progressive : {false, true}) {
    // One pixel pads out to a single MCU. At quality 100, each channel read back must be within 2
    // of what was written.
    const WriteResult w = WriteJpeg(*dib, 100, progressive);
    ASSERT_EQ(w.error, ecNone);
    const ReadResult r = ReadJpeg(w.bytes);
    ASSERT_EQ(r.error, ecNone);
    ASSERT_EQ(r.dib->Width(), 1);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.dib->bits[i], dib->bits[i], 2) << i;
  }
  auto dib32 = Dib::Create(3, 2, 32);
  // Bytes i*40 wrap modulo 256 (byte 7 is 280 -> 24). The test checks only that a 32-bit 3x2 write
  // succeeds.
  for (size_t i = 0; i < dib32->bits.size(); ++i) dib32->bits[i] = static_cast<uint8_t>(i * 40);
  EXPECT_EQ(WriteJpeg(*dib32, 50, false).error, ecNone);
}

// The optimal tables: a skewed distribution must still give codes of at most 16 bits that form
// a prefix code with no all-ones code, and decode back to their symbols.
TEST(JpegWriter, OptimalHuffmanTablesAreLimitedCanonicalCodes) {
  TpelHuffmanJPEG coder;
  coder.Reset();
  // Frequencies are Fibonacci numbers 1, 1, 2, 3, 5, ..., so symbol 29 has the largest count.
  uint32_t a = 1, b = 1;
  for (int s = 0; s < 30; ++s) {  // Fibonacci frequencies would need codes of up to 29 bits
    coder.Frequencies[static_cast<size_t>(s)] = a;
    const uint32_t next = a + b;
    a = b;
    b = next;
  }
  coder.BuildOptimal();
  ASSERT_EQ(coder.Status, ecNone);
  int total = 0;
  double kraft = 0;
  // Counts is indexed by code length 1..16, and kraft adds 2^-len for every code.
  for (int len = 1; len <= 16; ++len) {
    total += coder.Counts[len];
    kraft += coder.Counts[len] / static_cast<double>(1 << len);
  }
  EXPECT_EQ(total, 30);
  EXPECT_LT(kraft, 1.0);  // the reserved code is left out
  TpelHuffmanJPEG decoder;
  uint8_t counts[16];
  // SetCodes takes the 16 counts indexed from 0, so the count for length 1 moves to counts[0].
  for (int i = 0; i < 16; ++i) counts[i] = coder.Counts[i + 1];
  ASSERT_TRUE(decoder.SetCodes(counts, coder.Symbols.data()));
  for (int s = 0; s < 30; ++s) {
    const int len = coder.CodeLengths[s];
    ASSERT_GE(len, 1);
    ASSERT_LE(len, 16);
    // No code may be all ones for its length, e.g. 111 at length 3.
    EXPECT_NE(coder.Codes[s], (1u << len) - 1) << s;
    // A decoder rebuilt from counts and symbols alone must give each symbol the same length and
    // code, which holds only if the coder's codes are canonical.
    EXPECT_EQ(decoder.CodeLengths[s], len);
    EXPECT_EQ(decoder.Codes[s], coder.Codes[s]);
  }
  // The most frequent symbol gets the shortest code.
  EXPECT_LE(coder.CodeLengths[29], coder.CodeLengths[0]);
}

}  // namespace
}  // namespace pelmora::test

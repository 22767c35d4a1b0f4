// How the encoder codes things: the zlib header per quality, block headers without matches,
// the code-length runs, long runs of one byte at each level, and the IDAT cut. Every stream is
// also checked against zlib's own decoder.
#include <gtest/gtest.h>

#include <zlib.h>

#include <numeric>

#include "codecs/png/deflate_encoder.h"
#include "deflate_inspector.h"
#include "png_test_util.h"

namespace pelmora {
namespace {

class VectorSource : public png::DeflateSource {
 public:
  explicit VectorSource(const std::vector<uint8_t>& data) : data_(data) {}
  size_t Fill(uint8_t* out, size_t max) override {
    const size_t n = std::min(max, data_.size() - at_);
    std::copy_n(data_.begin() + static_cast<long>(at_), n, out);
    at_ += n;
    return n;
  }

 private:
  const std::vector<uint8_t>& data_;
  size_t at_ = 0;
};

class VectorSink : public png::DeflateSink {
 public:
  void Put(const uint8_t* data, size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
  }
  std::vector<uint8_t> bytes;
};

// Encodes, checks that zlib decodes it back, and parses it.
test::InspectedStream Encode(const std::vector<uint8_t>& data, int quality) {
  VectorSource source(data);
  VectorSink sink;
  EXPECT_EQ(png::DeflateStream(quality, source, sink), 0);
  std::vector<uint8_t> back(data.size() + 1);
  uLongf size = static_cast<uLongf>(back.size());
  EXPECT_EQ(
      uncompress(back.data(), &size, sink.bytes.data(), static_cast<uLong>(sink.bytes.size())),
      Z_OK);
  back.resize(size);
  EXPECT_EQ(back, data);
  test::InspectedStream s = test::InspectZlib(sink.bytes);
  EXPECT_TRUE(s.ok) << s.error;
  return s;
}

TEST(EncoderFormat, ZlibHeaderPerQuality) {
  const std::pair<int, uint8_t> cases[] = {{0, 0x01},  {1, 0x01},  {25, 0x01},
                                           {26, 0x5E}, {50, 0x5E}, {51, 0x9C},
                                           {75, 0x9C}, {76, 0xDA}, {100, 0xDA}};
  for (auto [quality, flg] : cases) {
    const test::InspectedStream s = Encode({1, 2, 3}, quality);
    EXPECT_EQ(s.cmf, 0x78);
    EXPECT_EQ(s.flg, flg) << "quality " << quality;
  }
}

TEST(EncoderFormat, BlocksWithoutMatchesSendOneZeroDistanceLength) {
  // 40000 bytes in which no 3-byte string repeats (a, b, a, c, ... for pairs a < b < c):
  // three blocks of literals.
  std::vector<uint8_t> data;
  for (int a = 0; a < 256 && data.size() < 40000; ++a)
    for (int b = a + 1; b < 256 && data.size() < 40000; ++b) {
      data.push_back(static_cast<uint8_t>(a));
      data.push_back(static_cast<uint8_t>(b));
    }
  for (int quality : {25, 100}) {
    const test::InspectedStream s = Encode(data, quality);
    size_t matches = 0;
    for (const auto& block : s.blocks) {
      EXPECT_EQ(block.type, 2);
      for (const auto& sym : block.symbols) matches += sym.literal < 0;
      EXPECT_EQ(block.nDist, 1);
      EXPECT_EQ(block.distLengths, std::vector<int>{0});
    }
    EXPECT_EQ(matches, 0u);
    EXPECT_EQ(s.blocks.size(), 3u);
    // Each block holds at most 16383 literals.
    for (const auto& block : s.blocks) EXPECT_LE(block.symbols.size(), 16383u);
  }
}

TEST(EncoderFormat, SingleDistanceCodeHasOneBit) {
  const std::vector<uint8_t> data = {'a', 'b', 'c', 'd', 'e', 'f', 'g',
                                     'h', 'a', 'b', 'c', 'd', 'x'};
  const test::InspectedStream s = Encode(data, 100);
  ASSERT_EQ(s.blocks.size(), 1u);
  const auto& lengths = s.blocks[0].distLengths;
  EXPECT_EQ(std::count(lengths.begin(), lengths.end(), 1), 1);
  EXPECT_EQ(std::accumulate(lengths.begin(), lengths.end(), 0), 1);
}

TEST(EncoderFormat, LongZeroRunsOfCodeLengths) {
  // Literals 0 and n only: n - 1 zero lengths between them.
  struct Case {
    int gap;
    std::vector<std::pair<int, int>> coded;  // code-length symbols after the length of 0
  } cases[] = {
      {139, {{18, 127}, {0, 0}}}, {140, {{18, 127}, {0, 0}, {0, 0}}}, {141, {{18, 127}, {17, 0}}}};
  for (const Case& c : cases) {
    std::vector<uint8_t> data;
    for (int i = 0; i < 20; ++i) {
      data.push_back(0);
      data.push_back(static_cast<uint8_t>(c.gap + 1));
      data.push_back(static_cast<uint8_t>(c.gap + 1));
    }
    // Matches would add length symbols; level 0 finds none here (the previous byte differs).
    const test::InspectedStream s = Encode(data, 25);
    ASSERT_EQ(s.blocks.size(), 1u);
    const auto& symbols = s.blocks[0].codeLengthSymbols;
    ASSERT_GT(symbols.size(), c.coded.size());
    for (size_t i = 0; i < c.coded.size(); ++i) {
      EXPECT_EQ(symbols[1 + i].symbol, c.coded[i].first) << "gap " << c.gap << " item " << i;
      EXPECT_EQ(symbols[1 + i].extra, c.coded[i].second) << "gap " << c.gap << " item " << i;
    }
  }
}

TEST(EncoderFormat, LongRunOfOneByteAtEachLevel) {
  const std::vector<uint8_t> data(3000, 'A');
  // Level 0 sees only the previous byte; the others double the match until the chain limit
  // (64, 128) or the longest match (258) caps it.
  struct Case {
    int quality;
    int cap;
  } cases[] = {{25, 0}, {50, 64}, {75, 128}, {100, 258}};
  for (const Case& c : cases) {
    const test::InspectedStream s = Encode(data, c.quality);
    ASSERT_EQ(s.blocks.size(), 1u);
    const auto& symbols = s.blocks[0].symbols;
    if (c.cap == 0) {
      EXPECT_EQ(symbols.size(), data.size());
      continue;
    }
    ASSERT_GE(symbols.size(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(symbols[static_cast<size_t>(i)].literal, 'A');
    int coded = 3;
    int expected = 3;
    for (size_t i = 3; i < symbols.size(); ++i) {
      const int left = static_cast<int>(data.size()) - coded;
      const int want = std::min({expected, c.cap, left});
      if (want < 3) {
        EXPECT_EQ(symbols[i].literal, 'A');
        coded += 1;
        continue;
      }
      EXPECT_EQ(symbols[i].length, want) << "quality " << c.quality << " symbol " << i;
      // A copy never reaches the current position, so the longest candidate met first is the
      // one at the distance of the match's own length.
      EXPECT_EQ(symbols[i].distance, symbols[i].length) << "symbol " << i;
      coded += symbols[i].length;
      expected = std::min(coded, 258);
    }
    EXPECT_EQ(coded, static_cast<int>(data.size()));
  }
}

TEST(EncoderFormat, IdatChunksOf8192Bytes) {
  // An 8-bit gray image of one noisy row: find the width whose stream is exactly 16384 bytes.
  auto sizes = [](int width) {
    auto dib = test::NoiseDib(width, 1, 8, 11);
    for (int i = 0; i < 256; ++i)
      dib->colors[i] =
          RgbQuad{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
    std::vector<size_t> out;
    for (const auto& c : test::IdatPayloads(test::EncodePng(*dib, 100))) out.push_back(c.size());
    return out;
  };
  auto total = [&](int width) {
    const std::vector<size_t> s = sizes(width);
    return static_cast<int>(std::accumulate(s.begin(), s.end(), size_t{0}));
  };
  // Noise hardly compresses: the size follows the width closely, so step by the difference,
  // then look around.
  int width = 16000;
  for (int step = 0; step < 10; ++step) width += 16384 - total(width);
  int found = 0;
  for (int delta = 0; delta <= 60 && !found; ++delta)
    for (int w : {width - delta, width + delta})
      if (!found && total(w) == 16384) found = w;
  ASSERT_NE(found, 0) << "no width gives exactly 16384 bytes";
  width = found;
  EXPECT_EQ(sizes(width), (std::vector<size_t>{8192, 8192}));
  EXPECT_EQ(sizes(width + 40).size(), 3u);
}

}  // namespace
}  // namespace pelmora

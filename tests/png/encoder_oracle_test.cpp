// The fast encoder against the plain reference encoder: the same bytes for photos, re-encoded
// PngSuite images and synthetic worst cases at Quality 25, 50, 75 and 100.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "codecs/png/deflate_encoder.h"
#include "codecs/png/huffman_png.h"
#include "png_test_util.h"
#include "reference_encoder.h"
#include "support/test_support.h"

namespace pelmora {
namespace {

using test::ReferenceDeflate;

// Each comparison helper runs both encoders once for each of these qualities.
constexpr int kQualities[] = {25, 50, 75, 100};

// The source holds a reference to the vector, so the vector must outlive the source.
class VectorSource : public png::DeflateSource {
 public:
  explicit VectorSource(const std::vector<uint8_t>& data) : data_(data) {}
  // The piece size grows with the position: at 0 it gives up to 1000 bytes, at 1000 it gives 1000
  // + 223. At the end of the data it returns 0.
  size_t Fill(uint8_t* out, size_t max) override {
    // Small, uneven pieces exercise the encoder's refills.
    const size_t n = std::min({max, data_.size() - at_, size_t{1000} + at_ % 777});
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

// Joining the chunk payloads lets a comparison ignore where the chunks were cut.
std::vector<uint8_t> Concatenate(const std::vector<std::vector<uint8_t>>& chunks) {
  std::vector<uint8_t> all;
  for (const auto& c : chunks) all.insert(all.end(), c.begin(), c.end());
  return all;
}

// The bytes are returned even when the status is not 0, so SameBytes still reports where the
// streams part.
std::vector<uint8_t> ProductDeflate(const std::vector<uint8_t>& data, int quality) {
  VectorSource source(data);
  VectorSink sink;
  EXPECT_EQ(png::DeflateStream(quality, source, sink), 0);
  return sink.bytes;
}

// Reports the first differing byte rather than two megabytes of hex.
::testing::AssertionResult SameBytes(const std::vector<uint8_t>& expected,
                                     const std::vector<uint8_t>& actual) {
  // The common prefix is compared first, so a stream that only differs by length is reported by
  // its sizes.
  const size_t n = std::min(expected.size(), actual.size());
  for (size_t i = 0; i < n; ++i)
    if (expected[i] != actual[i])
      return ::testing::AssertionFailure()
             << "first difference at byte " << i << " of " << expected.size() << " (reference) / "
             << actual.size() << " (product)";
  if (expected.size() != actual.size())
    return ::testing::AssertionFailure()
           << "sizes " << expected.size() << " (reference) and " << actual.size() << " (product)";
  return ::testing::AssertionSuccess();
}

// Only the reference encoder is timed. A run over 5 seconds is printed to stderr but does not fail
// the test.
void ExpectSameAsReference(const std::vector<uint8_t>& data, const std::string& what) {
  for (int q : kQualities) {
    const auto start = std::chrono::steady_clock::now();
    const std::vector<uint8_t> expected = Concatenate(ReferenceDeflate(data, q));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(SameBytes(expected, ProductDeflate(data, q))) << what << " at quality " << q;
    if (seconds > 5)
      std::cerr << "  (" << what << " q" << q << ": reference took " << seconds << " s)\n";
  }
}

// Compares BuildOptimal with ReferenceCodeLengths on hand-picked and random frequency tables at
// limits 15 and 7. The reference's exceptions map to the coder's error statuses, and a successful
// build must match all 288 lengths.
TEST(EncoderOracle, CodeLengthsMatchTheMergingProcedure) {
  std::mt19937 rng(7);
  std::vector<std::vector<uint32_t>> cases;
  cases.push_back(std::vector<uint32_t>(288, 0));  // nothing: status 24
  cases.push_back(std::vector<uint32_t>(288, 0));
  cases.back()[256] = 1;                           // one symbol: length 1
  cases.push_back(std::vector<uint32_t>(288, 1));  // all equal: ties everywhere
  // Fibonacci frequencies give one more bit per symbol: 14 symbols need limiting at 7, 25 at 15.
  for (int symbols : {14, 25}) {
    // Symbols are placed every 11th slot, so the 25-symbol case reaches index 264 and stays inside
    // 288.
    std::vector<uint32_t> fib(288, 0);
    uint32_t a = 1, b = 1;
    for (int i = 0; i < symbols; ++i) {
      fib[i * 11] = a;
      const uint32_t c = a + b;
      a = b;
      b = c;
    }
    cases.push_back(fib);
  }
  // Random sets of the two kinds a block produces: up to 287 literal/length symbols, and up
  // to 19 code-length symbols with small counts.
  for (int k = 0; k < 400; ++k) {
    std::vector<uint32_t> f(288, 0);
    const bool codeLengths = k % 2 == 1;
    // Odd k builds code-length-like tables over 19 symbols and even k builds literal/length-like
    // tables over 288. Repeated draws of one slot overwrite it, so fewer than used symbols may end
    // up non-zero.
    const int used = 2 + static_cast<int>(rng() % (codeLengths ? 18 : 286));
    const int spread = 1 + static_cast<int>(rng() % (codeLengths ? 6 : 9));
    for (int i = 0; i < used; ++i)
      f[rng() % (codeLengths ? 19 : 288)] =
          (rng() % 3 == 0) ? 1 + rng() % (1u << spread) : 1u << (rng() % spread);
    cases.push_back(f);
  }
  for (const auto& f : cases) {
    for (int limit : {15, 7}) {
      png::TpelHuffmanPNG coder;
      std::copy(f.begin(), f.end(), coder.Frequency.begin());
      const uint8_t status = coder.BuildOptimal(limit);
      std::vector<int> expected;
      try {
        expected = test::ReferenceCodeLengths(f, limit);
      } catch (const std::domain_error&) {
        EXPECT_EQ(status, png::TpelHuffmanPNG::kInconsistent);
        continue;
      } catch (const std::range_error& e) {
        // 288 used symbols cannot all get a code (deflate sends at most 287 lengths); a size of
        // exactly twice the limit fails a self-check. Neither happens inside a block.
        const bool tooMany = std::string(e.what()) == "Too many Huffman codes are defined";
        EXPECT_EQ(status, tooMany ? png::TpelHuffmanPNG::kTooManyCodes
                                  : png::TpelHuffmanPNG::kInconsistent);
        continue;
      }
      // An empty reference result means no symbol had a count, and the coder must answer with
      // status 24.
      if (expected.empty()) {
        EXPECT_EQ(status, 24);
        continue;
      }
      ASSERT_EQ(status, 0);
      // Unused symbols are compared too, and must come out as 0 in both.
      for (int s = 0; s < 288; ++s)
        ASSERT_EQ(coder.CodeLength[s], expected[s]) << "symbol " << s << " limit " << limit;
    }
  }
}

TEST(EncoderOracle, SyntheticWorstCases) {
  std::mt19937 rng(1234);
  struct Case {
    std::string name;
    std::vector<uint8_t> data;
  };
  std::vector<Case> cases;
  // The first three cases are shorter than or equal to the shortest possible match.
  cases.push_back({"one byte", {7}});
  cases.push_back({"two bytes", {0, 0}});
  cases.push_back({"three bytes", {0, 0, 0}});
  cases.push_back({"zeros 100000", std::vector<uint8_t>(100000, 0)});
  cases.push_back({"run of 0x41 70000", std::vector<uint8_t>(70000, 0x41)});
  std::vector<uint8_t> noise(90000);
  for (uint8_t& v : noise) v = static_cast<uint8_t>(rng());
  cases.push_back({"noise", noise});
  std::vector<uint8_t> runs;
  // Runs of 1 to 300 copies of one of four byte values, all multiples of 32.
  while (runs.size() < 120000)
    runs.insert(runs.end(), 1 + rng() % 300, static_cast<uint8_t>(rng() % 4 * 32));
  cases.push_back({"runs of chain-0 bytes", runs});
  std::vector<uint8_t> pattern;
  for (int i = 0; i < 80000; ++i)
    pattern.push_back(static_cast<uint8_t>((i % 97) < 50 ? i % 7 : (i * 31) % 11));
  cases.push_back({"periodic", pattern});
  std::vector<uint8_t> small;
  for (int i = 0; i < 200000; ++i)
    small.push_back(static_cast<uint8_t>(rng() % 3 == 0 ? rng() % 4 : 0));
  cases.push_back({"sparse small values", small});
  // Runs of one byte between single other bytes: the longest match depends on what follows the
  // run, and runs near 258 bytes cap the match either way.
  std::vector<uint8_t> zeroRuns;
  while (zeroRuns.size() < 100000) {
    zeroRuns.insert(zeroRuns.end(), 200, 0);
    zeroRuns.push_back(static_cast<uint8_t>(rng() % 4));
  }
  cases.push_back({"zero runs of 200", zeroRuns});
  std::vector<uint8_t> mixedRuns;
  // Run lengths cluster just below, at and above 258 and at its multiples; 'a' is drawn twice as
  // often as 'b'.
  const int lengths[] = {1, 2, 3, 5, 200, 255, 256, 257, 258, 259, 260, 300, 600};
  while (mixedRuns.size() < 150000)
    mixedRuns.insert(mixedRuns.end(), static_cast<size_t>(lengths[rng() % 13]),
                     static_cast<uint8_t>("aab"[rng() % 3]));
  cases.push_back({"runs around 258 of two bytes", mixedRuns});
  std::vector<uint8_t> text;
  const std::string words[] = {"deflate ", "window ", "chain ", "match ", "block ", "the ", "a "};
  // Whole words are appended, so the text slightly overshoots 150000 bytes.
  while (text.size() < 150000)
    for (char c : words[rng() % 7]) text.push_back(static_cast<uint8_t>(c));
  cases.push_back({"words", text});
  for (const Case& c : cases) ExpectSameAsReference(c.data, c.name);
}

TEST(EncoderOracle, RandomStructuredStreams) {
  // Runs, copies of earlier bytes from near and far (across the window and the block limit),
  // and noise over small alphabets that hash into chain 0 and elsewhere.
  std::mt19937 rng(2024);
  for (int k = 0; k < 60; ++k) {
    // Every fourth stream may be up to 90000 bytes long and the others up to 20000.
    const size_t size = 1 + rng() % (k % 4 == 0 ? 90000 : 20000);
    const uint8_t alphabet[] = {0, 32, 64, 1, 2, 255, 128, 0x41};
    // Only the first letters entries of the alphabet are used, from 1 to 8 of them.
    const int letters = 1 + static_cast<int>(rng() % 8);
    std::vector<uint8_t> data;
    while (data.size() < size) {
      const int kind = static_cast<int>(rng() % 4);
      if (kind == 0) {
        data.insert(data.end(), 1 + rng() % 600, alphabet[rng() % letters]);
      } else if (kind == 1 && !data.empty()) {
        // The distance is capped at 300 or 40000 and at the data so far. A length up to 300 may
        // exceed the distance, so copies can overlap themselves.
        const size_t distance = 1 + rng() % std::min<size_t>(data.size(), rng() % 2 ? 300 : 40000);
        const size_t length = 1 + rng() % 300;
        for (size_t i = 0; i < length; ++i) data.push_back(data[data.size() - distance]);
      } else {
        for (size_t i = 1 + rng() % 50; i > 0; --i) data.push_back(alphabet[rng() % letters]);
      }
    }
    // Trims the overshoot of the last piece so the stream has exactly size bytes.
    data.resize(size);
    ExpectSameAsReference(data, "random stream " + std::to_string(k));
  }
}

// The reference's filtered stream is built once. At each quality the product PNG's IDAT payloads
// must equal the reference deflate output in content and in the size of every chunk.
void ExpectPngSameAsReference(const Dib& dib, const std::string& what) {
  const std::vector<uint8_t> stream = test::ReferenceFilteredStream(dib);
  for (int q : kQualities) {
    uint8_t error = 0;
    const std::vector<uint8_t> png = test::EncodePng(dib, q, &error);
    // ASSERT leaves the function, so a failed encode skips the remaining qualities for this image.
    ASSERT_EQ(error, ecNone) << what;
    const auto expected = ReferenceDeflate(stream, q);
    const auto actual = test::IdatPayloads(png);
    EXPECT_TRUE(SameBytes(Concatenate(expected), Concatenate(actual)))
        << what << " at quality " << q;
    // The same cut into chunks: 8192 bytes each, the last one shorter.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i)
      EXPECT_EQ(actual[i].size(), expected[i].size()) << what;
  }
}

// Each photo is loaded from the test data and must decode before it is compared.
TEST(EncoderOracle, Photos) {
  for (const char* name : {"photos/chelsea.png", "photos/camera.png", "photos/mosaic1280.png"}) {
    auto dib = test::LoadDib(test::DataPath(name));
    ASSERT_TRUE(dib) << name;
    ExpectPngSameAsReference(*dib, name);
  }
}

TEST(EncoderOracle, PngSuiteReencoded) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(test::DataPath("pngsuite"))) {
    const std::string name = entry.path().filename().string();
    // Names beginning with 'x' are skipped along with other extensions.
    if (entry.path().extension() != ".png" || name[0] == 'x') continue;
    uint8_t error = 0;
    auto dib = test::DecodePng(test::ReadFileBytes(entry.path().string()), &error);
    if (!dib || error) continue;  // 16-bit files
    ExpectPngSameAsReference(*dib, name);
    ++count;
  }
  // Fails if the directory held too few usable files, so an empty or missing directory cannot pass
  // silently.
  EXPECT_GT(count, 100);
}

TEST(EncoderOracle, TinyAndFlatImages) {
  for (int bits : {1, 4, 8, 24, 32}) {
    // One- to three-pixel images, in both orientations, for every bit depth.
    for (auto [w, h] : {std::pair{1, 1}, {2, 1}, {1, 2}, {3, 1}, {1, 3}}) {
      auto noise = test::NoiseDib(w, h, bits, static_cast<uint32_t>(w * 7 + h + bits));
      ExpectPngSameAsReference(
          *noise, std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(bits));
    }
    auto zeros = Dib::Create(300, 200, bits);
    ExpectPngSameAsReference(*zeros, "all-zero " + std::to_string(bits));
    // Graphics: a ramp and a checkerboard of 8-pixel squares.
    auto ramp = Dib::Create(300, 200, bits);
    auto board = Dib::Create(300, 200, bits);
    for (int y = 0; y < 200; ++y)
      for (int i = 0; i < ramp->RowStride(); ++i) {
        // The ramp rises by one every 3 bytes and shifts up by one every 50 rows.
        ramp->StoredRow(y)[i] = static_cast<uint8_t>(i / 3 + y / 50);
        // At 8 bits or more, i*8/bits turns the byte offset into a pixel index (i/4 at 32 bits),
        // so squares are 8 pixels wide. At 1 and 4 bits it stays the byte index, so squares are 8
        // bytes wide. The rows flip every 8.
        board->StoredRow(y)[i] = ((i * 8 / std::max(bits, 8)) / 8 + y / 8) % 2 ? 0xFF : 0x00;
      }
    ExpectPngSameAsReference(*ramp, "ramp " + std::to_string(bits));
    ExpectPngSameAsReference(*board, "checkerboard " + std::to_string(bits));
    auto noise = test::NoiseDib(160, 120, bits, 99);
    ExpectPngSameAsReference(*noise, "noise " + std::to_string(bits));
  }
}

}  // namespace
}  // namespace pelmora

// The inflater, through the PNG reader: streams of zlib at every level, window and strategy,
// stored blocks with back-references into them, flush points, and hand-made broken streams
// that must give their code.
#include <gtest/gtest.h>

#include <zlib.h>

#include <random>

#include "base/error_codes.h"
#include "deflate_inspector.h"
#include "png_test_util.h"

namespace pelmora {
namespace {

using test::RawChunk;

constexpr uint32_t kWidth = 61, kHeight = 40;

// Gray 8-bit rows with filter byte 0: noise, ramps, and patterns of periods 2 to 7 (copies
// from a few bytes back, overlapping themselves).
std::vector<uint8_t> RawRows() {
  std::mt19937 rng(5);
  std::vector<uint8_t> raw;
  for (uint32_t y = 0; y < kHeight; ++y) {
    raw.push_back(0);
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint32_t period = 2 + y % 6;
      raw.push_back(static_cast<uint8_t>(y % 3 == 0   ? rng() % 7
                                         : y % 3 == 1 ? (x % period) * 40 + y / 6
                                                      : (x * 3 + y / 4) & 0xFF));
    }
  }
  return raw;
}

std::vector<uint8_t> GrayPng(const std::vector<uint8_t>& zlib, size_t pieces = 1) {
  std::vector<RawChunk> chunks = {{"IHDR", test::Ihdr(kWidth, kHeight, 8, 0)}};
  const size_t step = (zlib.size() + pieces - 1) / pieces;
  for (size_t at = 0; at < zlib.size(); at += step)
    chunks.push_back({"IDAT", std::vector<uint8_t>(zlib.begin() + static_cast<long>(at),
                                                   zlib.begin() + static_cast<long>(std::min(
                                                                      at + step, zlib.size())))});
  chunks.push_back({"IEND", {}});
  return test::BuildPng(chunks);
}

// Decodes and compares with the raw rows; returns the error code.
uint8_t DecodeRows(const std::vector<uint8_t>& zlib, const std::vector<uint8_t>& raw,
                   size_t pieces = 1) {
  uint8_t error = 0;
  auto dib = test::DecodePng(GrayPng(zlib, pieces), &error);
  if (!dib) return error ? error : 255;
  for (uint32_t y = 0; y < kHeight; ++y) {
    const uint8_t* row = dib->RowFromTop(static_cast<int>(y));
    for (uint32_t x = 0; x < kWidth; ++x)
      if (row[x] != raw[y * (kWidth + 1) + 1 + x]) return 254;
  }
  return error;
}

struct ZStream {
  z_stream z{};
  std::vector<uint8_t> out;
  ZStream(int level, int windowBits, int strategy) {
    deflateInit2(&z, level, Z_DEFLATED, windowBits, 9, strategy);
  }
  ~ZStream() { deflateEnd(&z); }
  void Put(const uint8_t* data, size_t size, int flush) {
    z.next_in = const_cast<uint8_t*>(data);
    z.avail_in = static_cast<uInt>(size);
    do {
      uint8_t buffer[4096];
      z.next_out = buffer;
      z.avail_out = sizeof buffer;
      deflate(&z, flush);
      out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
    } while (z.avail_out == 0 || z.avail_in > 0);
  }
};

TEST(Inflate, ZlibStreamsOfEveryLevelWindowAndStrategy) {
  const std::vector<uint8_t> raw = RawRows();
  for (int level = 0; level <= 9; ++level)
    for (int window = 9; window <= 15; ++window)
      for (int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
        ZStream z(level, window, strategy);
        z.Put(raw.data(), raw.size(), Z_FINISH);
        // Every chunk boundary falls somewhere else in the stream.
        EXPECT_EQ(DecodeRows(z.out, raw, 1 + (level + window) % 5), ecNone)
            << "level " << level << " window " << window << " strategy " << strategy;
      }
}

TEST(Inflate, StoredDataReferencedByLaterBlocks) {
  const std::vector<uint8_t> raw = RawRows();
  const size_t half = raw.size() / 2;
  std::vector<uint8_t> repeated(raw.begin(), raw.begin() + static_cast<long>(half));
  repeated.insert(repeated.end(), raw.begin(), raw.begin() + static_cast<long>(raw.size() - half));
  // Rows 0..19 then the same bytes again: level 0 stores the first half, level 9 refers to it.
  ZStream z(0, 15, Z_DEFAULT_STRATEGY);
  z.Put(repeated.data(), half, Z_BLOCK);
  deflateParams(&z.z, 9, Z_DEFAULT_STRATEGY);
  z.Put(repeated.data() + half, repeated.size() - half, Z_FINISH);
  const test::InspectedStream s = test::InspectZlib(z.out);
  ASSERT_TRUE(s.ok) << s.error;
  ASSERT_EQ(s.blocks.front().type, 0);
  bool referencesStored = false;
  size_t produced = 0;
  for (const auto& block : s.blocks) {
    if (block.type == 0) continue;
    for (const auto& sym : block.symbols) {
      if (sym.literal < 0 && sym.distance >= static_cast<int>(half - 100)) referencesStored = true;
      produced += sym.literal < 0 ? sym.length : 1;
    }
  }
  EXPECT_TRUE(referencesStored);
  EXPECT_EQ(produced, repeated.size() - half);  // the coded blocks hold exactly the second half
  std::vector<uint8_t> rows = repeated;
  EXPECT_EQ(DecodeRows(z.out, rows, 3), ecNone);
}

TEST(Inflate, FlushPointsAndEmptyFinalBlocks) {
  const std::vector<uint8_t> raw = RawRows();
  for (int flush : {Z_SYNC_FLUSH, Z_FULL_FLUSH, Z_BLOCK, Z_PARTIAL_FLUSH}) {
    ZStream z(6, 15, Z_DEFAULT_STRATEGY);
    for (size_t at = 0; at < raw.size(); at += kWidth + 1)
      z.Put(raw.data() + at, kWidth + 1, flush);
    // The rows end with a block of their own; an empty final block follows.
    z.Put(nullptr, 0, Z_FINISH);
    EXPECT_EQ(DecodeRows(z.out, raw, 2), ecNone) << "flush " << flush;
  }
}

// Writes deflate data by hand: fixed-code blocks and stored blocks.
class HandStream {
 public:
  void Bits(uint32_t value, int n) {
    for (int i = 0; i < n; ++i) {
      if (bit_ == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(1 << bit_);
      bit_ = (bit_ + 1) & 7;
    }
  }
  // A Huffman code, most significant bit first.
  void Code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) Bits((code >> i) & 1, 1);
  }
  void FixedSymbol(int s) {
    if (s < 144)
      Code(0x30 + s, 8);
    else if (s < 256)
      Code(0x190 + s - 144, 9);
    else if (s < 280)
      Code(s - 256, 7);
    else
      Code(0xC0 + s - 280, 8);
  }
  void FixedLiterals(const std::vector<uint8_t>& data) {
    for (uint8_t b : data) FixedSymbol(b);
  }
  void Align() { bit_ = 0; }
  std::vector<uint8_t> Zlib(uint32_t adler) {
    std::vector<uint8_t> out;
    out.reserve(bytes_.size() + 6);
    out.push_back(0x78);
    out.push_back(0x9C);
    for (uint8_t b : bytes_) out.push_back(b);
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(adler >> s));
    return out;
  }

 private:
  std::vector<uint8_t> bytes_;
  int bit_ = 0;
};

uint32_t Adler(const std::vector<uint8_t>& data) {
  return static_cast<uint32_t>(adler32(1, data.data(), static_cast<uInt>(data.size())));
}

TEST(Inflate, BrokenStreamsGiveTheirCode) {
  const std::vector<uint8_t> raw = RawRows();
  ZStream good(9, 15, Z_DEFAULT_STRATEGY);
  good.Put(raw.data(), raw.size(), Z_FINISH);
  const std::vector<uint8_t> z = good.out;

  struct Case {
    const char* what;
    std::vector<uint8_t> stream;
    uint8_t code;
  };
  std::vector<Case> cases;
  auto header = [&](uint8_t cmf, uint8_t flg) {
    std::vector<uint8_t> s = z;
    s[0] = cmf;
    s[1] = flg;
    return s;
  };
  cases.push_back({"method 7", header(0x77, static_cast<uint8_t>(31 - (0x7700 % 31))), 14});
  cases.push_back({"check bits wrong", header(0x78, 0xDB), 14});
  cases.push_back({"preset dictionary", header(0x78, 0xBB), 14});  // 0x78BB is a multiple of 31
  cases.push_back({"window of 64 KiB", header(0x88, static_cast<uint8_t>(31 - (0x8800 % 31))), 14});
  std::vector<uint8_t> adler = z;
  adler.back() ^= 1;
  cases.push_back({"Adler-32 differs", adler, 23});
  std::vector<uint8_t> cut(z.begin(), z.end() - 30);
  cases.push_back({"stream ends inside the rows", cut, 9});

  {  // Block type 3.
    HandStream h;
    h.Bits(1, 1);
    h.Bits(3, 2);
    cases.push_back({"block type 3", h.Zlib(0), 14});
  }
  {  // Stored block whose LEN and NLEN disagree.
    HandStream h;
    h.Bits(1, 1);
    h.Bits(0, 2);
    h.Align();
    for (uint32_t v : {5u, 0u, 0xFBu, 0xFFu}) h.Bits(v, 8);  // NLEN should be 0xFFFA
    cases.push_back({"LEN and NLEN disagree", h.Zlib(0), 14});
  }
  {  // The final fixed block ends before the rows are complete.
    HandStream h;
    h.Bits(1, 1);
    h.Bits(1, 2);
    h.FixedLiterals(std::vector<uint8_t>(raw.begin(), raw.begin() + 100));
    h.FixedSymbol(256);
    cases.push_back({"final block ends early", h.Zlib(0), 14});
  }
  {  // More data than the image needs.
    HandStream h;
    h.Bits(1, 1);
    h.Bits(1, 2);
    h.FixedLiterals(raw);
    h.FixedLiterals({1, 2, 3});
    h.FixedSymbol(256);
    cases.push_back({"extra symbols after the rows", h.Zlib(Adler(raw)), 9});
  }
  {  // A stored block that still holds bytes after the last row.
    HandStream h;
    h.Bits(1, 1);
    h.Bits(0, 2);
    h.Align();
    const uint32_t len = static_cast<uint32_t>(raw.size() + 2);
    for (uint32_t v : {len & 0xFF, len >> 8, ~len & 0xFF, (~len >> 8) & 0xFF}) h.Bits(v, 8);
    for (uint8_t b : raw) h.Bits(b, 8);
    h.Bits(0, 8);
    h.Bits(0, 8);
    cases.push_back({"stored bytes left over", h.Zlib(Adler(raw)), 17});
  }
  {  // Literal/length symbol 286 and distance symbol 30 exist in the fixed code but are invalid.
    HandStream h;
    h.Bits(1, 1);
    h.Bits(1, 2);
    h.FixedSymbol(286);
    cases.push_back({"length symbol 286", h.Zlib(0), 14});
    HandStream d;
    d.Bits(1, 1);
    d.Bits(1, 2);
    d.FixedSymbol(0);
    d.FixedSymbol(257);
    d.Code(30, 5);
    cases.push_back({"distance symbol 30", d.Zlib(0), 14});
  }
  auto dynamicHeader = [](HandStream& h, const std::vector<int>& codeLengthSymbols) {
    // HLIT 257, HDIST 1, all 19 code-length codes of 5 bits (a complete code of 32 slots,
    // 19 used), then the given code-length symbols with their extra bits.
    h.Bits(1, 1);
    h.Bits(2, 2);
    h.Bits(0, 5);
    h.Bits(0, 5);
    h.Bits(15, 4);
    for (int i = 0; i < 19; ++i) h.Bits(5, 3);
    // Canonical 5-bit codes: symbol s has code s.
    for (size_t i = 0; i < codeLengthSymbols.size(); i += 2) {
      h.Code(static_cast<uint32_t>(codeLengthSymbols[i]), 5);
      const int s = codeLengthSymbols[i];
      if (s == 16) h.Bits(static_cast<uint32_t>(codeLengthSymbols[i + 1]), 2);
      if (s == 17) h.Bits(static_cast<uint32_t>(codeLengthSymbols[i + 1]), 3);
      if (s == 18) h.Bits(static_cast<uint32_t>(codeLengthSymbols[i + 1]), 7);
    }
  };
  {  // A zero run that would go on from the literal/length lengths into the distance lengths.
    HandStream h;
    // 138 + 111 zeros, then a run of 10 where only 8 literal/length lengths are left.
    dynamicHeader(h, {18, 127, 18, 100, 17, 7});
    cases.push_back({"run crosses into the distance lengths", h.Zlib(0), 14});
  }
  {  // Repeat code 16 first: nothing to repeat.
    HandStream h;
    dynamicHeader(h, {16, 0});
    cases.push_back({"repeat without a length", h.Zlib(0), 14});
  }
  for (const Case& c : cases) {
    uint8_t error = 0;
    test::DecodePng(GrayPng(c.stream), &error);
    EXPECT_EQ(error, c.code) << c.what;
  }
  // The same stream cut right after a chunk that is not IDAT: the next chunk must be IDAT.
  std::vector<RawChunk> chunks = {{"IHDR", test::Ihdr(kWidth, kHeight, 8, 0)},
                                  {"IDAT", std::vector<uint8_t>(z.begin(), z.begin() + 40)},
                                  {"tEXt", {'a', 0, 'b'}},
                                  {"IDAT", std::vector<uint8_t>(z.begin() + 40, z.end())},
                                  {"IEND", {}}};
  uint8_t error = 0;
  test::DecodePng(test::BuildPng(chunks), &error);
  EXPECT_EQ(error, ecUnknownFormat);
}

TEST(Inflate, DistanceBeforeTheStartReadsZeros) {
  // Filter byte 0 and literal 7, then 4 bytes copied from distance 3: the byte before the
  // stream (a zero of the empty history), the filter byte, the 7, and the first copied byte.
  HandStream h;
  h.Bits(1, 1);
  h.Bits(1, 2);
  h.FixedSymbol(0);
  h.FixedSymbol(7);
  h.FixedSymbol(258);  // length 4
  h.Code(2, 5);        // distance 3
  h.FixedSymbol(256);
  auto png = test::BuildPng({{"IHDR", test::Ihdr(5, 1, 8, 0)},
                             {"IDAT", h.Zlib(Adler({0, 7, 0, 0, 7, 0}))},
                             {"IEND", {}}});
  uint8_t error = 1;
  auto dib = test::DecodePng(png, &error);
  EXPECT_EQ(error, ecNone);
  ASSERT_TRUE(dib);
  const uint8_t* out = dib->RowFromTop(0);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{7, 0, 0, 7, 0}));
}

}  // namespace
}  // namespace pelmora

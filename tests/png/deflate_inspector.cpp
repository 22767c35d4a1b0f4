/*
 * Decodes a zlib stream one bit at a time with canonical Huffman codes, rebuilding the
 * uncompressed bytes and recording each block's header fields, code-length symbols with their
 * extra bits, and every literal or match. Bits reads bits least significant first across the
 * bytes. Code turns a table of code lengths into per-length counts and a sorted symbol list, then
 * decodes by walking the lengths one bit at a time. Any malformed input throws runtime_error,
 * which InspectZlib catches into error, leaving ok false while keeping the blocks already parsed.
 * Reading stops after the final block and leaves the trailer unread.
 */
#include "deflate_inspector.h"

#include <stdexcept>

namespace pelmora::test {

namespace {

// Base length and extra-bit count of each length symbol, indexed by symbol minus 257; for example,
// symbol 265 gives index 8, which is base 11 plus 1 extra bit, so the length is 11 or 12.
constexpr int kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Base distance and extra-bit count of each distance symbol 0..29, indexed by the symbol itself.
constexpr int kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                               33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr int kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which the 3-bit code-length code lengths arrive; only nCl of them are read, and the
// rest stay 0.
constexpr int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// pos is the byte being read and bit is the next bit within it, with 0 meaning the least
// significant bit.
struct Bits {
  const std::vector<uint8_t>& in;
  size_t pos = 0;
  int bit = 0;
  // The first bit read becomes bit 0 of the result; n of 0 returns 0 without touching the input,
  // as happens for symbols with no extra bits.
  int Get(int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
      if (pos >= in.size()) throw std::runtime_error("out of data");
      v |= ((in[pos] >> bit) & 1) << i;
      if (++bit == 8) bit = 0, ++pos;
    }
    return v;
  }
  // Skips the rest of a partly read byte and does nothing when already on a byte boundary; stored
  // blocks need this before reading LEN.
  void Align() {
    if (bit) bit = 0, ++pos;
  }
};

// Canonical decoding, one bit at a time (RFC 1951 3.2.2), as puff does it.
struct Code {
  // Lengths are indexed by symbol, and 0 means the symbol is unused; count[len] is how many
  // symbols have each length, and sorted lists the symbols by length and then by value, which is
  // the canonical order.
  std::vector<int> lengths;
  std::vector<int> count, sorted;
  void Build() {
    count.assign(16, 0);
    sorted.clear();
    for (int x : lengths) ++count[x];
    for (int len = 1; len <= 15; ++len)
      for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s] == len) sorted.push_back(static_cast<int>(s));
  }
  // code holds the bits read so far, most significant first, and first is the first canonical code
  // of the current length. Example: lengths {2,1,3,3} give sorted {1,0,2,3}; bits 1,0 go 1-0<1
  // false, so index becomes 1, first becomes 2 and code becomes 2; then 2-2<1, which returns
  // sorted[1], symbol 0.
  int Decode(Bits& b) const {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= 15; ++len) {
      code |= b.Get(1);
      const int c = count[len];
      if (code - first < c) return sorted[static_cast<size_t>(index + code - first)];
      index += c;
      first = (first + c) << 1;
      code <<= 1;
    }
    // Reached when no length up to 15 matches, as happens with an incomplete code or a table of
    // all zeros.
    throw std::runtime_error("invalid code");
  }
};

}  // namespace

InspectedStream InspectZlib(const std::vector<uint8_t>& zlib) {
  InspectedStream out;
  try {
    Bits b{zlib};
    out.cmf = static_cast<uint8_t>(b.Get(8));
    out.flg = static_cast<uint8_t>(b.Get(8));
    for (;;) {
      InspectedBlock block;
      block.final = b.Get(1);
      block.type = b.Get(2);
      Code lit, dist;
      // A stored block carries LEN, then NLEN, which is read and discarded, then LEN raw bytes; it
      // records no symbols.
      if (block.type == 0) {
        b.Align();
        const int len = b.Get(16);
        b.Get(16);
        for (int i = 0; i < len; ++i) out.data.push_back(static_cast<uint8_t>(b.Get(8)));
      } else {
        if (block.type == 1) {
          // The fixed code: 288 literal/length lengths and 30 distance lengths of 5 bits each.
          for (int s = 0; s < 288; ++s)
            lit.lengths.push_back(s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8);
          dist.lengths.assign(30, 5);
        } else if (block.type == 2) {
          block.nLit = b.Get(5) + 257;
          block.nDist = b.Get(5) + 1;
          block.nCl = b.Get(4) + 4;
          Code cl;
          cl.lengths.assign(19, 0);
          for (int i = 0; i < block.nCl; ++i) cl.lengths[kOrder[i]] = b.Get(3);
          cl.Build();
          // The two tables are filled one after the other. A run cannot spill from the first into
          // the second, because a longer run throws below. A 16 at the start of the distance part
          // throws as well, since back() only looks at the current part.
          for (int part = 0; part < 2; ++part) {
            const int count = part == 0 ? block.nLit : block.nDist;
            std::vector<int>& lengths = part == 0 ? block.litLenLengths : block.distLengths;
            while (static_cast<int>(lengths.size()) < count) {
              const int s = cl.Decode(b);
              int extra = 0;
              if (s < 16) {
                lengths.push_back(s);
              } else if (s == 16) {
                extra = b.Get(2);
                if (lengths.empty()) throw std::runtime_error("repeat without a length");
                lengths.insert(lengths.end(), 3 + extra, lengths.back());
              } else if (s == 17) {
                extra = b.Get(3);
                lengths.insert(lengths.end(), 3 + extra, 0);
              } else {
                extra = b.Get(7);
                lengths.insert(lengths.end(), 11 + extra, 0);
              }
              // Symbols 0..15 are recorded with an extra value of 0.
              block.codeLengthSymbols.push_back({s, extra});
            }
            if (static_cast<int>(lengths.size()) != count)
              throw std::runtime_error("run past the table");
          }
          lit.lengths = block.litLenLengths;
          dist.lengths = block.distLengths;
        } else {
          throw std::runtime_error("block type 3");
        }
        lit.Build();
        dist.Build();
        for (;;) {
          const int s = lit.Decode(b);
          if (s < 256) {
            block.symbols.push_back({s, 0, 0});
            out.data.push_back(static_cast<uint8_t>(s));
            continue;
          }
          if (s == 256) break;
          const int length = kLengthBase[s - 257] + b.Get(kLengthExtra[s - 257]);
          const int d = dist.Decode(b);
          const int distance = kDistBase[d] + b.Get(kDistExtra[d]);
          // out.data spans all earlier blocks, stored ones included, so a match may reach back
          // across block boundaries, but never before the stream's first byte.
          if (distance > static_cast<int>(out.data.size()))
            throw std::runtime_error("distance too far");
          // Copying byte by byte lets an overlapping match repeat itself: distance 1 with length 5
          // writes the last byte five times.
          for (int i = 0; i < length; ++i) out.data.push_back(out.data[out.data.size() - distance]);
          block.symbols.push_back({-1, length, distance});
        }
      }
      // final is read before the block is moved out.
      const bool final = block.final;
      out.blocks.push_back(std::move(block));
      if (final) break;
    }
    out.ok = true;
  } catch (const std::exception& e) {
    out.error = e.what();
  }
  return out;
}

}  // namespace pelmora::test

/*
 * Support code for the GIF tests. ReferenceCoder is a greedy LZW encoder: it finds strings in a
 * TpelHashTable by their first two pixels, writes codes through an LSB-first bit writer, and keeps
 * its code width and next-code counter in step with a decoder. ReadGifCodes applies the same width
 * rule when reading, so tests can compare code streams. SplitGif parses a file into its blocks and
 * GifBuilder assembles one from fields. The remaining helpers make extension blocks, distinct
 * palettes and indexed pixel access.
 */
#include "support/gif_test_support.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "support/hash_table.h"

namespace pelmora::test {

namespace {

// Packs codes least significant bit first; after each Put fewer than 8 bits stay buffered, so
// codes of up to 12 bits fit the 64-bit buffer.
class LsbBitWriter {
 public:
  void Put(uint32_t code, int width) {
    buffer_ |= static_cast<uint64_t>(code) << count_;
    count_ += width;
    while (count_ >= 8) {
      bytes_.push_back(static_cast<uint8_t>(buffer_));
      buffer_ >>= 8;
      count_ -= 8;
    }
  }
  // A final partial byte is written with its unused high bits zero.
  std::vector<uint8_t> Finish() {
    if (count_ > 0) bytes_.push_back(static_cast<uint8_t>(buffer_));
    return bytes_;
  }

 private:
  uint64_t buffer_ = 0;
  int count_ = 0;
  std::vector<uint8_t> bytes_;
};

struct ReferenceCoder {
  int minCodeSize;
  int clear, end;
  int width = 0, next = 0;
  TpelHashTable strings;
  LsbBitWriter out;

  // For example, size 8 gives clear 256, end 257 and first free code 258.
  explicit ReferenceCoder(int size) : minCodeSize(size), clear(1 << size), end(clear + 1) {
    Reset();
  }
  void Reset() {
    width = minCodeSize + 1;
    next = clear + 2;
    strings.ClearEntries();
  }
  void Put(int code) { out.Put(static_cast<uint32_t>(code), width); }
  void AddString(uint32_t key, const uint8_t* start, int length) {
    if (next < 4096) {
      // The width grows when the code about to be given no longer fits: with width 9, next 512
      // moves to width 10 first. Width is capped at 12, and from 4096 on strings are no longer
      // stored, though next keeps counting.
      if (next >= (1 << width) && width < 12) ++width;
      strings.AddEntry(key, start, static_cast<uint16_t>(next), static_cast<uint16_t>(length));
    }
    ++next;
  }

  // Table entries point into the local copy of the segment; ReferenceGifLzw clears the table after
  // every segment except the last, which is followed only by the end code.
  void Encode(const std::vector<uint8_t>& segment) {
    // One spare byte: the string added after a match that ends the segment reaches one past it.
    std::vector<uint8_t> pixels(segment);
    pixels.push_back(0);
    const uint8_t* p = pixels.data();
    size_t q = 0;
    size_t n = segment.size();
    while (n > 1) {
      // The key packs the first two pixels; Bucket divides by 256, so the bucket is (a + 256*b) %
      // 521.
      const uint32_t key = 3 + 256u * p[q] + 65536u * p[q + 1];
      int code = p[q];
      size_t length = 1;
      strings.FindEntries(key, [&](const TpelHashTable::Node& node) {
        // Only strings that fit in the remaining pixels and are longer than the best so far count;
        // the key already matched the first two pixels, so the comparison starts at the third.
        if (node.length > n || node.length <= length) return;
        if (!std::equal(node.start + 2, node.start + node.length, p + q + 2)) return;
        code = node.code;
        length = node.length;
      });
      Put(code);
      // The new string is the match plus the following pixel; at the segment's end that pixel is
      // the spare byte.
      AddString(key, p + q, static_cast<int>(length + 1));
      // Once code 4092 has been given, the next pixel goes out as its own code, and if pixels
      // remain a clear code starts a fresh table.
      if (next == 4093 && length < n) {
        Put(p[q + length]);
        if (length + 1 < n) {
          Put(clear);
          Reset();
        }
        q += length + 1;
        n -= length + 1;
        continue;
      }
      q += length;
      n -= length;
    }
    // A lone last pixel gets no string, but width and next advance as the decoder's would.
    if (n == 1) {
      Put(p[q]);
      if (next < 4096 && next >= (1 << width) && width < 12) ++width;
      ++next;
    }
  }
};

}  // namespace

std::vector<uint8_t> ReferenceGifLzw(const std::vector<std::vector<uint8_t>>& segments,
                                     int minCodeSize, bool interlaced) {
  ReferenceCoder coder(minCodeSize);
  coder.Put(coder.clear);
  for (size_t i = 0; i < segments.size(); ++i) {
    coder.Encode(segments[i]);
    // A clear code separates segments and also follows the last segment of an interlaced image.
    if (i + 1 < segments.size() || interlaced) {
      coder.Put(coder.clear);
      coder.Reset();
    }
  }
  coder.Put(coder.end);
  return coder.out.Finish();
}

// Mirrors the decoder: the width grows before a code is read once next reaches 1 << width. The
// first code after a clear adds no string, and next stops at 4096.
std::vector<int> ReadGifCodes(const std::vector<uint8_t>& data, int minCodeSize) {
  const int clear = 1 << minCodeSize;
  int width = minCodeSize + 1;
  int next = clear + 2;
  bool first = true;
  std::vector<int> codes;
  uint64_t buffer = 0;
  int count = 0;
  size_t at = 0;
  for (;;) {
    if (next >= (1 << width) && width < 12) ++width;
    while (count < width && at < data.size()) {
      buffer |= static_cast<uint64_t>(data[at++]) << count;
      count += 8;
    }
    // A truncated stream returns the codes read so far instead of failing.
    if (count < width) break;
    const int code = static_cast<int>(buffer & ((1u << width) - 1));
    buffer >>= width;
    count -= width;
    codes.push_back(code);
    if (code == clear) {
      width = minCodeSize + 1;
      next = clear + 2;
      first = true;
    } else if (code == clear + 1) {
      break;
    } else if (first) {
      first = false;
    } else if (next < 4096) {
      ++next;
    }
  }
  return codes;
}

bool SplitGif(const std::vector<uint8_t>& bytes, GifFile& file) {
  // 13 bytes cover the 6-byte signature and the 7-byte screen descriptor.
  if (bytes.size() < 13) return false;
  file = GifFile{};
  file.signature.assign(bytes.begin(), bytes.begin() + 6);
  file.screen.assign(bytes.begin() + 6, bytes.begin() + 13);
  size_t at = 13;
  if (file.screen[4] & 0x80) {
    // A colour table holds 3 * 2^(N+1) bytes, where N is the low three flag bits; N = 7 gives 768.
    const size_t n = 3u << ((file.screen[4] & 7) + 1);
    if (at + n > bytes.size()) return false;
    file.globalTable.assign(bytes.begin() + static_cast<long>(at),
                            bytes.begin() + static_cast<long>(at + n));
    at += n;
  }
  // Reads length-prefixed sub-blocks up to the zero-length terminator; false if any runs past the
  // data.
  auto subBlocks = [&](GifBlock& block) {
    for (;;) {
      if (at >= bytes.size()) return false;
      const int n = bytes[at++];
      if (n == 0) return true;
      if (at + static_cast<size_t>(n) > bytes.size()) return false;
      block.subBlockSizes.push_back(n);
      block.data.insert(block.data.end(), bytes.begin() + static_cast<long>(at),
                        bytes.begin() + static_cast<long>(at + n));
      at += static_cast<size_t>(n);
    }
  };
  while (at < bytes.size()) {
    const uint8_t introducer = bytes[at++];
    if (introducer == ';') {
      file.trailer = true;
      // The trailer must be the last byte; anything after it makes the split fail.
      return at == bytes.size();
    }
    GifBlock block;
    block.introducer = introducer;
    if (introducer == '!') {
      if (at >= bytes.size()) return false;
      block.label = bytes[at++];
    } else if (introducer == ',') {
      if (at + 9 > bytes.size()) return false;
      block.head.assign(bytes.begin() + static_cast<long>(at),
                        bytes.begin() + static_cast<long>(at + 9));
      at += 9;
      // The image descriptor's packed flags are its ninth byte; a local table follows it when the
      // top bit is set.
      if (block.head[8] & 0x80) {
        const size_t n = 3u << ((block.head[8] & 7) + 1);
        if (at + n > bytes.size()) return false;
        block.head.insert(block.head.end(), bytes.begin() + static_cast<long>(at),
                          bytes.begin() + static_cast<long>(at + n));
        at += n;
      }
      if (at >= bytes.size()) return false;
      block.minCodeSize = bytes[at++];
    } else {
      // Any introducer other than extension or image breaks the structure.
      return false;
    }
    if (!subBlocks(block)) return false;
    file.blocks.push_back(std::move(block));
  }
  // Running out of bytes before a trailer is a failure.
  return false;
}

std::vector<uint8_t> GifBuilder::Bytes() const {
  std::vector<uint8_t> out(signature.begin(), signature.end());
  // GIF words are little-endian.
  auto word = [&](int v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  };
  word(width);
  word(height);
  out.push_back(screenFlags);
  out.push_back(background);
  // Pixel aspect ratio byte, always 0.
  out.push_back(0);
  // Tables and extensions are copied as given, without being checked against the flags, so
  // inconsistent files can be built.
  out.insert(out.end(), globalTable.begin(), globalTable.end());
  for (const auto& e : extensions) out.insert(out.end(), e.begin(), e.end());
  out.push_back(',');
  word(left);
  word(top);
  word(imageWidth);
  word(imageHeight);
  out.push_back(imageFlags);
  out.insert(out.end(), localTable.begin(), localTable.end());
  out.push_back(static_cast<uint8_t>(minCodeSize));
  // Splits the LZW bytes into sub-blocks of subBlockSize, with the last one shorter.
  for (size_t at = 0; at < lzw.size(); at += static_cast<size_t>(subBlockSize)) {
    const size_t n = std::min(static_cast<size_t>(subBlockSize), lzw.size() - at);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), lzw.begin() + static_cast<long>(at),
               lzw.begin() + static_cast<long>(at + n));
  }
  out.push_back(0);
  // Leaving out the trailer builds a truncated file.
  if (trailer) out.push_back(';');
  return out;
}

std::vector<uint8_t> GraphicControlExtension(int transparentIndex) {
  // Flag bit 0 marks transparency; the delay is 10, and the index byte is 0 when there is none.
  return {'!',
          0xF9,
          4,
          static_cast<uint8_t>(transparentIndex >= 0 ? 1 : 0),
          10,
          0,
          static_cast<uint8_t>(std::max(transparentIndex, 0)),
          0};
}

std::vector<uint8_t> CommentExtension(const std::string& text) {
  std::string block = "!\xFE";
  block += static_cast<char>(text.size());
  block += text;
  block += '\0';
  return std::vector<uint8_t>(block.begin(), block.end());
}

std::vector<uint8_t> ApplicationExtension() {
  static const char kBlock[] = "!\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00";
  // Subtracting 1 drops only the literal's final zero; the embedded zero bytes stay in the block.
  return std::vector<uint8_t>(kBlock, kBlock + sizeof kBlock - 1);
}

std::vector<RgbQuad> DistinctColours(int count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<RgbQuad> colours;
  while (static_cast<int>(colours.size()) < count) {
    const RgbQuad c{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                    static_cast<uint8_t>(rng()), 0};
    // Duplicates are redrawn, so the result holds count different colours; the same seed always
    // gives the same list.
    if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
  }
  return colours;
}

int PixelIndex(const Dib& dib, int x, int y) {
  const uint8_t* row = dib.RowFromTop(y);
  switch (dib.BitCount()) {
    case 8: return row[x];
    // Four-bit rows hold the left pixel in the high nibble.
    case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    // Every other bit count is read as 1 bit per pixel, leftmost pixel in the top bit.
    default: return (row[x >> 3] >> (7 - (x & 7))) & 1;
  }
}

void SetPixelIndex(Dib& dib, int x, int y, int value) {
  uint8_t* row = dib.RowFromTop(y);
  switch (dib.BitCount()) {
    case 8: row[x] = static_cast<uint8_t>(value); break;
    case 4: {
      uint8_t& b = row[x >> 1];
      // The value is expected to fit in 4 bits; MakeIndexed masks it before calling.
      b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | value)
                  : static_cast<uint8_t>((b & 0x0F) | (value << 4));
      break;
    }
    default: {
      const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
      uint8_t& b = row[x >> 3];
      b = value ? static_cast<uint8_t>(b | mask) : static_cast<uint8_t>(b & ~mask);
      break;
    }
  }
}

}  // namespace pelmora::test

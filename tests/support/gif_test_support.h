// Helpers of the GIF tests: a plain reference LZW encoder built on TpelHashTable, a code-stream
// reader, a GIF file splitter and builder, and small image makers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dib.h"
#include "support/test_support.h"

namespace pelmora::test {

// The LZW data of one GIF image coded the plain way: the longest match found by comparing every
// string of the hash table's bucket, a fresh table after code 4092, a clear code at the start
// and between segments (chunks or interlace passes), a clear code before the end code of an
// interlaced image, and the end code. The code width after the last code of a segment grows as
// if a string were added, because that is when the decoder adds one.
std::vector<uint8_t> ReferenceGifLzw(const std::vector<std::vector<uint8_t>>& segments,
                                     int minCodeSize, bool interlaced);

// Codes of an LZW stream as a decoder reads them (GIF widths, least significant bit first),
// up to and including the end code.
std::vector<int> ReadGifCodes(const std::vector<uint8_t>& data, int minCodeSize);

struct GifBlock {
  uint8_t introducer = 0;     // '!' or ','
  uint8_t label = 0;          // extension label
  std::vector<uint8_t> head;  // image descriptor (9 bytes) and local table
  int minCodeSize = 0;
  std::vector<int> subBlockSizes;
  std::vector<uint8_t> data;  // sub-block contents joined
};

struct GifFile {
  std::string signature;        // "GIF87a" / "GIF89a"
  std::vector<uint8_t> screen;  // 7 bytes
  std::vector<uint8_t> globalTable;
  std::vector<GifBlock> blocks;
  bool trailer = false;
};

// Splits a GIF into its parts; false when the structure is broken.
bool SplitGif(const std::vector<uint8_t>& bytes, GifFile& file);

// Builder of test files.
struct GifBuilder {
  std::string signature = "GIF89a";
  int width = 0, height = 0;
  uint8_t screenFlags = 0;
  uint8_t background = 0;
  std::vector<uint8_t> globalTable;              // RGB triples
  std::vector<std::vector<uint8_t>> extensions;  // whole blocks from '!' to the 0 length
  uint16_t left = 0, top = 0, imageWidth = 0, imageHeight = 0;
  uint8_t imageFlags = 0;
  std::vector<uint8_t> localTable;
  int minCodeSize = 8;
  std::vector<uint8_t> lzw;
  int subBlockSize = 255;
  bool trailer = true;

  std::vector<uint8_t> Bytes() const;
};

// Extension blocks.
std::vector<uint8_t> GraphicControlExtension(int transparentIndex);
std::vector<uint8_t> CommentExtension(const std::string& text);
std::vector<uint8_t> ApplicationExtension();

// An indexed Dib (1, 4 or 8 bits) with a colour table of distinct colours and pixels from a
// generator index(x, y) (rows from the top).
template <typename Fn>
std::unique_ptr<Dib> MakeIndexed(int width, int height, int bits, Fn index);
std::vector<RgbQuad> DistinctColours(int count, uint32_t seed);
// Index of pixel (x, y) from the top.
int PixelIndex(const Dib& dib, int x, int y);
void SetPixelIndex(Dib& dib, int x, int y, int value);

template <typename Fn>
std::unique_ptr<Dib> MakeIndexed(int width, int height, int bits, Fn index) {
  const std::vector<RgbQuad> colours = DistinctColours(1 << bits, 7u * bits + 1);
  auto dib = Dib::Create(width, height, bits, colours);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) SetPixelIndex(*dib, x, y, index(x, y) & ((1 << bits) - 1));
  return dib;
}

}  // namespace pelmora::test

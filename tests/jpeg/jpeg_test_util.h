// Helpers of the JPEG tests: making DIBs, writing and reading through the format manager, and
// listing a file's marker segments.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codecs/format_manager.h"
#include "platform/dib.h"
#include "support/test_support.h"

namespace pelmora::test {

std::unique_ptr<Dib> DibFromRgb(const RgbImage& image);
// An 8-bit DIB with the ascending gray table (or the descending one).
std::unique_ptr<Dib> GrayDib(int width, int height, bool whiteFirst = false);
// A colour photo of tests/data/jpeg decoded by ImageMagick, or null without it.
std::unique_ptr<Dib> LoadPhoto(const std::string& name);

// Random pixels (an 8-bit DIB gets a colour table that is not a gray ramp), and random gray
// levels in an 8-bit gray DIB.
std::unique_ptr<Dib> Noise(int width, int height, int bitCount, uint32_t seed);
std::unique_ptr<Dib> GrayNoise(int width, int height, bool whiteFirst, uint32_t seed);

// Pictures the writer is held to: photos (colour and gray) and small synthetic ones of every
// size class, pixel format and MCU edge case, with the number of components a write makes.
struct Picture {
  std::string name;
  std::unique_ptr<Dib> dib;
  size_t components;
};
std::vector<Picture> WriterPictures();

// The format manager's state after two operations, member by member.
bool SameState(const FormatManagerState& a, const FormatManagerState& b);

struct WriteResult {
  std::vector<uint8_t> bytes;
  uint8_t error = 0;
};
WriteResult WriteJpeg(const Dib& dib, int quality, bool progressive,
                      const TpelImageInfo* info = nullptr);

struct ReadResult {
  std::unique_ptr<Dib> dib;
  uint8_t error = 0;
  uint8_t compression = 0;
  uint8_t interlaced = 0;
  TpelImageInfo info;
  int64_t consumed = 0;
};
ReadResult ReadJpeg(const std::vector<uint8_t>& bytes);

struct Segment {
  uint16_t marker = 0;
  size_t offset = 0;          // of the marker
  std::vector<uint8_t> body;  // after the length field
};
// Marker segments in file order (SOI and EOI with empty bodies); entropy data is skipped.
std::vector<Segment> Segments(const std::vector<uint8_t>& bytes);

}  // namespace pelmora::test

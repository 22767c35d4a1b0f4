// Helpers of the side-format tests: test images of each kind, reading and writing through the
// format manager in memory, and decoding with peer tools.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error_codes.h"
#include "codecs/format_manager.h"
#include "platform/dib.h"
#include "support/test_support.h"

namespace pelmora::test {

enum class Kind { Palette, GrayBlackFirst, GrayWhiteFirst, Rgb };

// A width x height picture with varied pixels (runs and noise, so both packet kinds occur):
// 1, 4 or 8 bits with a table of the given kind, or 15/16, 24, 32 bits.
std::unique_ptr<Dib> MakePicture(int bits, Kind kind, int width, int height);

struct Loaded {
  std::unique_ptr<Dib> dib;
  ErrorCode error = ecNone;
};
// Reads bytes with the given format code through a fresh manager.
Loaded LoadBytes(const std::vector<uint8_t>& bytes, ImageFileFormat format,
                 TpelImageInfo* info = nullptr);
// Checks a read against what it must give: its code, and whether an image (the rows read so far,
// for a file cut short) came back.
void ExpectRead(const Loaded& read, ErrorCode error, bool image);

// A damaged file and what reading it must give.
struct BadFile {
  const char* what;
  std::vector<uint8_t> bytes;
  ErrorCode error;
  bool image;
};
// Reads each file with the given format code through a fresh manager, as ExpectRead checks.
void ExpectReadCodes(const std::vector<BadFile>& files, ImageFileFormat format);

// Writes a DIB with the given format code and compression through a fresh manager.
std::vector<uint8_t> SaveBytes(const Dib& dib, ImageFileFormat format, uint8_t compression,
                               uint8_t* error = nullptr, const TpelImageInfo* info = nullptr);

// Largest channel difference; 1000 when the sizes differ (MaxDifference gives -1 there, which
// would pass a bound).
int Difference(const RgbImage& a, const RgbImage& b);

// Decodes a file with ImageMagick to RGB, honouring the file's orientation and leaving alpha out.
bool DecodeWithConvert(const std::string& path, RgbImage& image);
// Runs a netpbm command line whose output is a PNM, and reads it as RGB.
bool DecodeWithNetpbm(const std::string& command, RgbImage& image);

}  // namespace pelmora::test

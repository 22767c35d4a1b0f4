// Helpers of the TIFF tests: reading with our codec, reading with libtiff's tiff2rgba, and
// making peer files with ImageMagick and tiffcp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codecs/tiff/tiff_image.h"
#include "platform/dib.h"
#include "support/side_helpers.h"
#include "support/test_support.h"

namespace pelmora::test {

// A read by our codec: the image and code (checked with ExpectRead), and what the codec found.
struct OurRead : Loaded {
  uint8_t compression = 0;
  int imageCount = 0;
};
OurRead ReadTiff(const std::string& path, int imageIndex = 0, TpelImageInfo* info = nullptr);
// The same from bytes in memory (image 0).
OurRead ReadTiffBytes(const std::vector<uint8_t>& bytes);
// Writes a DIB with the given compression byte; returns the codec's error.
uint8_t WriteTiff(const std::string& path, const Dib& dib, uint8_t compression,
                  TpelImageInfo* info = nullptr, uint8_t tiffOption = 1);

// The pixels libtiff gives (tiff2rgba, alpha dropped); false when it cannot read the file.
bool PeerPixels(const std::string& path, RgbImage& image);
// Whether the LZW coder is part of the build yet.
bool LzwAvailable();
bool HaveTiffTools();

// A 1-bit DIB (0 = white entry, 1 = black entry) whose rows hold runs of every length from 0
// to beyond 2560 in both colours, and some rows of fine detail.
std::unique_ptr<Dib> RunLengthPattern();
// Writes a 1-bit DIB as PBM (1 = black).
bool WritePbm(const std::string& path, const Dib& dib);

}  // namespace pelmora::test

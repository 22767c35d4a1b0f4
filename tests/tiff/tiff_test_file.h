// Minimal TIFF files for checking the TIFF mode of the LZW coder with libtiff: a writer of
// little-endian single-IFD files with given strips, and a reader of the strips of such a file.
#pragma once

#include <cstdint>
#include <vector>

namespace pelmora::test {

struct TiffStrips {
  int width = 0, height = 0;
  int bitsPerSample = 0, samples = 0;
  int compression = 1;  // 1 none, 5 LZW
  int predictor = 1;    // 1 none, 2 horizontal
  int rowsPerStrip = 0;
  std::vector<std::vector<uint8_t>> strips;
};

// Photometric: min-is-black for one sample, RGB (with unassociated alpha for a fourth) else.
std::vector<uint8_t> BuildTiff(const TiffStrips& tiff);
// False when the file is not a little-endian TIFF whose tags this reader understands.
bool ParseTiff(const std::vector<uint8_t>& bytes, TiffStrips& tiff);

}  // namespace pelmora::test

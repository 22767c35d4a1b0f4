// The seven cells of a row of the information list: file name, size in KiB, width, height,
// bits per pixel, colours used, CRC-32.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "imaging/image.h"

namespace pelmora {

struct InformationRow {
  std::string fileName;  // without folder
  std::string sizeKB;    // "0.00" pattern
  int width = 0;
  int height = 0;
  int bitCount = 0;
  uint32_t colorsUsed = 0;
  std::optional<uint32_t> crc32;  // empty when the file could not be read again
  std::string crc32Text;          // 8 upper-case hex digits, or empty
};

// round(bytes x 100 / 1024) / 100 with halves to even, always two decimals: 1536 -> "1.50".
std::string FormatSizeKB(uint64_t bytes);
std::string FormatCrc32(uint32_t crc);
// The row of a loaded image read from path (its FileSize must be set by the read); without
// `countColours`, colorsUsed stays 0.
InformationRow MakeInformationRow(TpelImage& image, const std::string& path,
                                  bool countColours = true);

}  // namespace pelmora

/*
 * Builds the cells of one information-list row from a loaded image and its path, formatting the
 * size in KiB with two decimals and the CRC-32 as hex.
 */
#include "analysis/information_row.h"

#include <cstdio>
#include <cstdlib>

#include "platform/file_crc32.h"
#include "platform/parallel_bands.h"

namespace pelmora {

std::string FormatSizeKB(uint64_t bytes) {
  const uint64_t scaled = bytes * 100;
  // Halves round to even. For 128 bytes, 12800 / 1024 is 12 with remainder 512, an exact half, and
  // 12 is even, so the result is "0.12". For 1000 bytes it is 97 with remainder 672, above half,
  // so the result is "0.98".
  uint64_t hundredths = scaled / 1024;
  const uint64_t remainder = scaled % 1024;
  if (remainder * 2 > 1024 || (remainder * 2 == 1024 && (hundredths & 1))) ++hundredths;
  char text[48];
  std::snprintf(text, sizeof text, "%llu.%02llu", static_cast<unsigned long long>(hundredths / 100),
                static_cast<unsigned long long>(hundredths % 100));
  return text;
}

std::string FormatCrc32(uint32_t crc) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", crc);
  return text;
}

InformationRow MakeInformationRow(TpelImage& image, const std::string& path, bool countColours) {
  InformationRow row;
  const size_t slash = path.find_last_of('/');
  row.fileName = slash == std::string::npos ? path : path.substr(slash + 1);
  row.sizeKB = FormatSizeKB(image.ImageInfo().FileSize);
  row.width = image.Width();
  // The absolute value keeps a negative stored height positive in the row.
  row.height = std::abs(image.Height());
  row.bitCount = image.BitCount();
  if (!countColours) {
    row.crc32 = FileCrc32(path);
  } else {
    // The file's CRC-32 is read while the colours are counted: the two take about as long.
    RunBands(2, [&](int index) {
      if (index == 0)
        row.colorsUsed = image.ColorsUsed();
      else
        row.crc32 = FileCrc32(path);
    });
  }
  if (row.crc32) row.crc32Text = FormatCrc32(*row.crc32);
  return row;
}

}  // namespace pelmora

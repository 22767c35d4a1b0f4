/*
 * Bridges the Exif APP1 segment and the TIFF codec: BuildExifBody puts the APP1 identifier in
 * front of the written TIFF data, and ReadExifBody passes a segment's data on to the reader.
 */
#include "codecs/jpeg/jpeg_exif.h"

#include <cmath>

#include "codecs/tiff/tiff_exif_block.h"

namespace pelmora::jpeg {

std::vector<uint8_t> BuildExifBody(const TpelImageInfo& info, ErrorCode& error) {
  error = ecNone;
  std::vector<uint8_t> tiff;
  // The per-metre resolutions are rounded to whole numbers.
  error = WriteExifBlock(info, static_cast<int32_t>(std::nearbyint(info.XResolutionPerMetre)),
                         static_cast<int32_t>(std::nearbyint(info.YResolutionPerMetre)), tiff);
  if (error != ecNone) return {};
  std::vector<uint8_t> body = {'E', 'x', 'i', 'f', 0, 0};
  body.insert(body.end(), tiff.begin(), tiff.end());
  return body;
}

void ReadExifBody(std::span<const uint8_t> tiff, TpelImageInfo& info) { ReadExifBlock(tiff, info); }

}  // namespace pelmora::jpeg

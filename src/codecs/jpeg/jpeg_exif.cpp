#include "codecs/jpeg/jpeg_exif.h"

namespace pelmora::jpeg {

std::vector<uint8_t> BuildExifBody(const TpelImageInfo& info, uint8_t& error) {
  error = 0;
  return {};  // the tag manager writes the IFDs; without it the segment is left out
}

void ReadExifBody(std::span<const uint8_t> tiff, TpelImageInfo& info) {}

}  // namespace pelmora::jpeg

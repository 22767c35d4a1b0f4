/*
 * Holds the JPEG codec's constructor, its header check and the DIB setup for a decoded frame;
 * Buffer is set big-endian, the byte order JPEG uses.
 */
#include "codecs/jpeg/jpeg_image.h"

namespace pelmora {

TpelJPEGImage::TpelJPEGImage(uint8_t subsamplingMode) : SubsamplingMode(subsamplingMode) {
  Buffer.BigEndian = true;
}

ErrorCode TpelJPEGImage::ReadHeader(Stream* stream) {
  // Unless the base check reports ecNotOpen, two bytes are peeked and the position is restored;
  // Error becomes 0 only for FF D8 and otherwise keeps the base's value.
  if (TpelImageFile::ReadHeader(stream) == ecNotOpen) return Error;
  const int64_t start = stream->Position();
  uint8_t soi[2] = {0, 0};
  const bool ok = stream->Read(soi, 2) == 2;
  stream->Seek(start);
  if (ok && soi[0] == 0xFF && soi[1] == 0xD8) Error = ecNone;
  return Error;
}

bool TpelJPEGImage::MakeFrameDib(int width, int height, int componentCount, uint64_t leastData,
                                 int64_t dataLeft) {
  if (!WithinPixelLimit(width, height)) return false;
  // This is checked before the DIB is created, so a frame whose blocks need more bytes than the
  // file has left is refused without allocating.
  if (dataLeft >= 0 && leastData > static_cast<uint64_t>(dataLeft)) {
    RefusedSize = {width, height};
    Error = ecFileTooShortForPicture;
    return false;
  }
  Header = BitmapInfoHeader{};
  Header.width = width;
  Header.height = height;
  Header.planes = 1;
  Header.bitCount = static_cast<uint16_t>(componentCount == 3 ? 24 : 8);
  ColorTable.fill(RgbQuad{});
  if (componentCount == 1) FillGrayPalette(pkGrayBlackFirst);
  return CreateDib();
}

}  // namespace pelmora

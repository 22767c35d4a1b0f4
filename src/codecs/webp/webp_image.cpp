#include "codecs/webp/webp_image.h"

namespace pelmora {

ErrorCode TpelWebPImage::ReadHeader(Stream* stream) {
  TpelImageFile::ReadHeader(stream);
  return Error;
}

void TpelWebPImage::LoadFromStream(Stream* stream) {
  if (!BeginRead(stream)) return;
  Error = ecUnknownFormat;
}

void TpelWebPImage::SaveToStream(Stream* stream) {
  if (!BeginWrite(stream)) return;
  Error = ecFormatNotSupported;
}

}  // namespace pelmora

#include "codecs/avif/avif_image.h"

namespace pelmora {

ErrorCode TpelAvifImage::ReadHeader(Stream* stream) {
  TpelImageFile::ReadHeader(stream);
  return Error;
}

void TpelAvifImage::LoadFromStream(Stream* stream) {
  if (!BeginRead(stream)) return;
  Error = ecUnknownFormat;
}

void TpelAvifImage::SaveToStream(Stream* stream) {
  if (!BeginWrite(stream)) return;
  Error = ecFormatNotSupported;
}

}  // namespace pelmora

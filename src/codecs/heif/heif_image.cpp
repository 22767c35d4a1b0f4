#include "codecs/heif/heif_image.h"

namespace pelmora {

ErrorCode TpelHeifImage::ReadHeader(Stream* stream) {
  TpelImageFile::ReadHeader(stream);
  return Error;
}

void TpelHeifImage::LoadFromStream(Stream* stream) {
  if (!BeginRead(stream)) return;
  Error = ecUnknownFormat;
}

void TpelHeifImage::SaveToStream(Stream* stream) {
  if (!BeginWrite(stream)) return;
  Error = ecFormatNotSupported;
}

}  // namespace pelmora

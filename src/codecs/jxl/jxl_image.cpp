#include "codecs/jxl/jxl_image.h"

namespace pelmora {

ErrorCode TpelJxlImage::ReadHeader(Stream* stream) {
  TpelImageFile::ReadHeader(stream);
  return Error;
}

void TpelJxlImage::LoadFromStream(Stream* stream) {
  if (!BeginRead(stream)) return;
  Error = ecUnknownFormat;
}

void TpelJxlImage::SaveToStream(Stream* stream) {
  if (!BeginWrite(stream)) return;
  Error = ecFormatNotSupported;
}

}  // namespace pelmora

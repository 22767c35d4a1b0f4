#include "codecs/side/tiff_lzw.h"

namespace pelmora {

std::unique_ptr<TpelImageCompress> MakeTiffLzwDecoder() { return nullptr; }

std::unique_ptr<TpelImageCompress> MakeTiffLzwEncoder(bool horizontalPredictor) {
  return nullptr;
}

}  // namespace pelmora

/*
 * Both factories ignore their arguments and return null, so no LZW coder is made.
 */
#include "codecs/side/tiff_lzw.h"

namespace pelmora {

std::unique_ptr<TpelImageCompress> MakeTiffLzwDecoder(int pixelBits) { return nullptr; }

std::unique_ptr<TpelImageCompress> MakeTiffLzwEncoder(int pixelBits, bool horizontalPredictor) {
  return nullptr;
}

}  // namespace pelmora

// The LZW coder of TIFF files (compression 5) is the GIF codec's TpelImageLZW in its TIFF mode.
// A decoder writes each strip's rows as stored (samples in file order, differences not yet
// undone); an encoder codes strips of DIB rows itself (red and blue exchanged, horizontal
// differencing when asked). Null while that coder is not part of the build: the codec then
// reports LZW as not supported.
#pragma once

#include <memory>

#include "codecs/image_compress.h"

namespace pelmora {

std::unique_ptr<TpelImageCompress> MakeTiffLzwDecoder();
std::unique_ptr<TpelImageCompress> MakeTiffLzwEncoder(bool horizontalPredictor);

}  // namespace pelmora

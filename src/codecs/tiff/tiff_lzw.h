// The LZW coder of TIFF files (compression 5) is the GIF codec's TpelImageLZW in its TIFF mode.
// A decoder writes each strip's rows as stored (samples in file order, differences not yet
// undone); an encoder codes strips of DIB rows itself (red and blue exchanged, horizontal
// differencing when asked). Null for pixel bits the coder does not take.
#pragma once

#include <memory>

#include "codecs/image_compress.h"

namespace pelmora {

// pixelBits: bits per pixel of the DIB rows the coder reads or writes (1, 4, 8, 24, 32).
std::unique_ptr<TpelImageCompress> MakeTiffLzwDecoder(int pixelBits);
std::unique_ptr<TpelImageCompress> MakeTiffLzwEncoder(int pixelBits, bool horizontalPredictor);

}  // namespace pelmora

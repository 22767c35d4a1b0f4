#include "codecs/tiff/tiff_lzw.h"

#include "codecs/lzw/lzw_coder.h"

namespace pelmora {

namespace {

std::unique_ptr<TpelImageLZW> TiffModeCoder(int pixelBits) {
  auto coder = std::make_unique<TpelImageLZW>();
  // TIFF mode: most significant bit first, 8-bit roots, every call one strip.
  coder->SetGifMode(false);
  if (coder->SetPixelBits(pixelBits) != 0) return nullptr;
  return coder;
}

}  // namespace

std::unique_ptr<TpelImageCompress> MakeTiffLzwDecoder(int pixelBits) {
  // The decoder leaves the samples as stored; the TIFF reader undoes the differences (also of
  // planar strips) and puts blue before red itself.
  return TiffModeCoder(pixelBits);
}

std::unique_ptr<TpelImageCompress> MakeTiffLzwEncoder(int pixelBits, bool horizontalPredictor) {
  std::unique_ptr<TpelImageLZW> coder = TiffModeCoder(pixelBits);
  if (coder) coder->SetPredictor(horizontalPredictor);
  return coder;
}

}  // namespace pelmora

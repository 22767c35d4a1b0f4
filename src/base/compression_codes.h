// The values of the Compression fields (image object, format manager, codecs, image
// information). A read reports how its file was coded; a writer whose format has variants picks
// one by it. Each format uses its own codes; 0 is always "stored as is".
#pragma once

#include <cstdint>

namespace pelmora {

enum CompressionCode : uint8_t {
  cmNone = 0,
  cmBmpRle4 = 1,
  cmBmpRle8 = 2,
  cmTargaRle = 3,
  cmPcxRle = 4,
  cmSgiRle = 5,
  cmJpegBaseline = 21,
  cmJpegProgressive = 22,
  cmGif87a = 24,  // GIF without extensions; a write with any other code gives GIF89a
  cmGif89a = 25,
  cmPngDeflate = 26,
};

}  // namespace pelmora

// Format codes of the format manager (ImageFileFormat). Only the named codes have a codec.
#pragma once

#include <cstdint>

namespace pelmora {

enum ImageFileFormat : uint8_t {
  ffGIF = 0,
  ffCRI = 2,
  ffJPEG = 7,
  ffPBM = 12,
  ffPGM = 13,
  ffPNG = 14,
  ffPPM = 15,
  ffSGI = 16,
  ffTIFF = 17,
  ffTarga = 18,
  ffICO = 19,
  ffBMP = 20,
  ffDIB = 21,
  ffPCX = 22,
  ffUnknown = 24,
  ffByExtension = 25,
};

}  // namespace pelmora

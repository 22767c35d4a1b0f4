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
  // Formats read and written through their reference libraries, appended after the described
  // codes so that every described code keeps its number and its place in the reader order.
  ffWebP = 26,
  ffAVIF = 27,
  ffJXL = 28,
  ffHEIF = 29,  // read only
};

// One past the highest format code that may have a codec.
inline constexpr uint8_t kFormatCodeEnd = ffHEIF + 1;

// True for a code that names a format (one that may have a codec), false for ffUnknown,
// ffByExtension and codes past the last format.
constexpr bool IsFormatCode(uint8_t code) {
  return code < ffUnknown || (code >= ffWebP && code < kFormatCodeEnd);
}

}  // namespace pelmora

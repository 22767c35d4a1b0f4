// Row transforms between TIFF sample order and DIB pixel order: red and blue exchanged,
// horizontal differencing (TIFF predictor 2) undone, component planes interleaved, and the
// bilevel inversion used when writing white-is-zero files.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/dib.h"

namespace pelmora {

// Adds each sample to the same sample of the pixel before it (stride samplesPerPixel bytes).
void UndoHorizontalPredictor(uint8_t* row, int width, int samplesPerPixel);
// R, G, B(, A) samples turned into B, G, R(, A) in place, and back (the same exchange).
void ExchangeRedBlue(uint8_t* row, int width, int samplesPerPixel);
// Copies DIB pixels in file order (R, G, B(, A)) to out.
void CopyInFileOrder(const uint8_t* row, int width, int samplesPerPixel, uint8_t* out);
// One row of a component plane into every samplesPerPixel-th byte of a DIB row; plane 0 (red)
// goes to byte 2, 1 (green) to byte 1, 2 (blue) to byte 0, 3 to byte 3.
void ScatterPlane(const uint8_t* plane, int width, int samplesPerPixel, int planeIndex,
                  uint8_t* row);
// A copy of the DIB with every pixel byte in file order (24 and 32 bits).
std::unique_ptr<Dib> FileOrderCopy(const Dib& dib);
// A copy of a 1-bit DIB with every pixel bit inverted (the colour table unchanged).
std::unique_ptr<Dib> InvertedCopy(const Dib& dib);

}  // namespace pelmora

/*
 * Row helpers on 8-bit samples that move between TIFF file order and DIB order. They undo the
 * predictor, swap red and blue, scatter planar components, and make file-order or inverted copies
 * of whole DIBs.
 */
#include "codecs/tiff/tiff_pixel_rows.h"

#include <utility>

namespace pelmora {

void UndoHorizontalPredictor(uint8_t* row, int width, int samplesPerPixel) {
  // Runs left to right, so each sum uses the pixel already restored before it. Example: width 3
  // with 3 samples gives 9 bytes, starting at byte 3, and sums wrap modulo 256.
  const int64_t bytes = int64_t{width} * samplesPerPixel;
  for (int64_t i = samplesPerPixel; i < bytes; ++i)
    row[i] = static_cast<uint8_t>(row[i] + row[i - samplesPerPixel]);
}

void ExchangeRedBlue(uint8_t* row, int width, int samplesPerPixel) {
  // Gray and gray-with-alpha rows have no red or blue to swap.
  if (samplesPerPixel < 3) return;
  for (int x = 0; x < width; ++x, row += samplesPerPixel) std::swap(row[0], row[2]);
}

void CopyInFileOrder(const uint8_t* row, int width, int samplesPerPixel, uint8_t* out) {
  for (int x = 0; x < width; ++x, row += samplesPerPixel, out += samplesPerPixel) {
    out[0] = row[2];
    out[1] = row[1];
    out[2] = row[0];
    // For 24-bit pixels the fourth output byte is never written.
    if (samplesPerPixel == 4) out[3] = row[3];
  }
}

void ScatterPlane(const uint8_t* plane, int width, int samplesPerPixel, int planeIndex,
                  uint8_t* row) {
  // Planes 0 and 2 swap places, while plane 1 and plane 3 keep their index.
  const int channel = planeIndex < 3 ? 2 - planeIndex : planeIndex;
  uint8_t* out = row + channel;
  for (int x = 0; x < width; ++x, out += samplesPerPixel) *out = plane[x];
}

std::unique_ptr<Dib> FileOrderCopy(const Dib& dib) {
  std::unique_ptr<Dib> copy = dib.Clone();
  if (!copy) return nullptr;
  // For 1-, 4- and 8-bit DIBs this gives 0 or 1, and ExchangeRedBlue leaves those rows unchanged.
  const int samples = dib.BitCount() / 8;
  for (int y = 0; y < copy->Height(); ++y)
    ExchangeRedBlue(copy->StoredRow(y), copy->Width(), samples);
  return copy;
}

std::unique_ptr<Dib> InvertedCopy(const Dib& dib) {
  // Bilevel rows only: the writer inverts nothing else, and a palette picture would need its
  // colour table inverted instead of its bits.
  if (dib.BitCount() != 1) return nullptr;
  std::unique_ptr<Dib> copy = dib.Clone();
  if (!copy) return nullptr;
  // Padding bytes at the end of each row are inverted too.
  for (uint8_t& byte : copy->bits) byte = static_cast<uint8_t>(~byte);
  return copy;
}

}  // namespace pelmora

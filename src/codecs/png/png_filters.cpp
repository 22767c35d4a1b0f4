/*
 * Undoes and applies the five row filters byte by byte, with wrapping uint8_t arithmetic, and
 * treats the bytes left of the first pixel as zero. RowFilterChooser keeps one buffer per filter
 * type. Resize must size these buffers to the row length before Choose fills them, and Filtered
 * then hands out the chosen type's bytes.
 */
#include "codecs/png/png_filters.h"

#include <cstring>

namespace pelmora::png {

bool Unfilter(int type, uint8_t* row, const uint8_t* prior, size_t size, int pixelBytes) {
  const size_t bpp = static_cast<size_t>(pixelBytes);
  // first counts the bytes that have no left neighbour, capped at the row length when a row is
  // shorter than one pixel.
  const size_t first = size < bpp ? size : bpp;
  switch (type) {
    case 0: return true;
    case 1:
      for (size_t i = bpp; i < size; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - bpp]);
      return true;
    case 2:
      for (size_t i = 0; i < size; ++i) row[i] = static_cast<uint8_t>(row[i] + prior[i]);
      return true;
    case 3:
      // Average uses a = 0 for the first pixel, so its predictor is half of b. The sum in the
      // second loop is taken in int, so 255 + 255 does not wrap before halving.
      for (size_t i = 0; i < first; ++i) row[i] = static_cast<uint8_t>(row[i] + (prior[i] >> 1));
      for (size_t i = bpp; i < size; ++i)
        row[i] = static_cast<uint8_t>(row[i] + ((row[i - bpp] + prior[i]) >> 1));
      return true;
    case 4:
      // With a = c = 0 for the first pixel the predictor is b.
      for (size_t i = 0; i < first; ++i) row[i] = static_cast<uint8_t>(row[i] + prior[i]);
      for (size_t i = bpp; i < size; ++i)
        row[i] =
            static_cast<uint8_t>(row[i] + PaethPredictor(row[i - bpp], prior[i], prior[i - bpp]));
      return true;
    default: return false;
  }
}

size_t CountRunsOfFive(const uint8_t* bytes, size_t size) {
  size_t count = 0;
  // Each k checks the window ending at k, so runs overlap: six equal bytes count 2 and ten count
  // 6.
  for (size_t k = 4; k < size; ++k) {
    count += (bytes[k] == bytes[k - 1]) & (bytes[k - 1] == bytes[k - 2]) &
             (bytes[k - 2] == bytes[k - 3]) & (bytes[k - 3] == bytes[k - 4]);
  }
  return count;
}

void RowFilterChooser::Resize(size_t size) {
  size_ = size;
  for (auto& f : filtered_) f.assign(size, 0);
}

int RowFilterChooser::Choose(const uint8_t* row, const uint8_t* prior, int pixelBytes) {
  const size_t n = size_;
  const size_t bpp = static_cast<size_t>(pixelBytes);
  const size_t first = n < bpp ? n : bpp;
  // Every buffer holds n bytes, the length Resize was last given, and the chosen one stays
  // readable through Filtered until the next Choose.
  if (n) std::memcpy(filtered_[0].data(), row, n);
  uint8_t* sub = filtered_[1].data();
  // The first pixel has no left neighbour, so Sub leaves its bytes as they are.
  for (size_t i = 0; i < first; ++i) sub[i] = row[i];
  for (size_t i = bpp; i < n; ++i) sub[i] = static_cast<uint8_t>(row[i] - row[i - bpp]);
  // Without a prior row only None and Sub are tried, so the first row never gets Up, Average or
  // Paeth.
  int types = 2;
  if (prior) {
    uint8_t* up = filtered_[2].data();
    uint8_t* avg = filtered_[3].data();
    uint8_t* paeth = filtered_[4].data();
    for (size_t i = 0; i < n; ++i) up[i] = static_cast<uint8_t>(row[i] - prior[i]);
    for (size_t i = 0; i < first; ++i) {
      avg[i] = static_cast<uint8_t>(row[i] - (prior[i] >> 1));
      paeth[i] = static_cast<uint8_t>(row[i] - prior[i]);
    }
    for (size_t i = bpp; i < n; ++i) {
      avg[i] = static_cast<uint8_t>(row[i] - ((row[i - bpp] + prior[i]) >> 1));
      paeth[i] =
          static_cast<uint8_t>(row[i] - PaethPredictor(row[i - bpp], prior[i], prior[i - bpp]));
    }
    types = 5;
  }
  int chosen = 0;
  size_t bestCount = 0;
  for (int t = 0; t < types; ++t) {
    const size_t count = CountRunsOfFive(filtered_[t].data(), n);
    if (count > bestCount) {
      bestCount = count;
      chosen = t;
    }
  }
  return chosen;
}

}  // namespace pelmora::png

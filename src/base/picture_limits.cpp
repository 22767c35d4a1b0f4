#include "base/picture_limits.h"

#include <cstdio>

namespace pelmora {

bool PictureOverLimit(int64_t width, int64_t height, uint64_t maxPixels) {
  if (width <= 0 || height <= 0) return false;
  const auto w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height);
  // w x h > maxPixels without overflowing the product: h > floor(maxPixels / w) exactly then.
  return w > maxPixels || h > maxPixels / w;
}

std::string PictureTooLargeText(int64_t width, int64_t height, uint64_t maxPixels) {
  // Megapixels with up to six decimals (one pixel), trailing zeros and point dropped.
  const uint64_t whole = maxPixels / 1'000'000, part = maxPixels % 1'000'000;
  std::string megapixels = std::to_string(whole);
  if (part != 0) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%06llu", static_cast<unsigned long long>(part));
    std::string fraction(digits);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    megapixels += "." + fraction;
  }
  return "picture of " + std::to_string(width) + " x " + std::to_string(height) +
         " is larger than the limit of " + megapixels + " megapixels (--max-pixels)";
}

}  // namespace pelmora

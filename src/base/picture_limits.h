// The largest picture a read may make, so that a small file declaring a huge size cannot make
// the program allocate gigabytes, and the text that tells the user about a refusal.
#pragma once

#include <cstdint>
#include <string>

namespace pelmora {

// 200 megapixels: a 24-bit picture of about 600 MB, above the largest camera pictures.
inline constexpr uint64_t kDefaultMaxPixels = 200'000'000;

// The size a file's header declared, kept when a read refuses it.
struct DeclaredSize {
  int64_t width = 0, height = 0;
  friend bool operator==(const DeclaredSize&, const DeclaredSize&) = default;
};

// True when width x height is more than maxPixels (0 or negative sizes are never too large).
bool PictureOverLimit(int64_t width, int64_t height, uint64_t maxPixels);

// "picture of W x H is larger than the limit of N megapixels (--max-pixels)", N printed without
// trailing zeros (200, 0.5).
std::string PictureTooLargeText(int64_t width, int64_t height, uint64_t maxPixels);

}  // namespace pelmora

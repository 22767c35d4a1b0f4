// Shared pieces of the WebP tests: reading and writing through a fresh format manager, and the
// peer tools of Debian's webp package.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codecs/format_manager.h"
#include "support/side_helpers.h"

namespace pelmora::test {

// Writes a DIB as WebP at a quality and method, with the record `info` when given; the error
// code into *error.
std::vector<uint8_t> SaveWebP(const Dib& dib, int quality, int method, ErrorCode* error = nullptr,
                              const TpelImageInfo* info = nullptr);

// The photo every WebP test starts from (tests/data/photos/chelsea.png, 451x300) as a DIB and
// as a PPM file in `dir`.
std::unique_ptr<Dib> LoadChelsea();
std::string ChelseaPpm(const TempDir& dir);

// Whether cwebp, dwebp and img2webp are on PATH.
bool HaveWebPTools();
// dwebp's decoding of a file (its alpha left out).
bool DecodeWithDwebp(const std::string& path, RgbImage& image);
// dwebp's RGBA decoding of a file (a PAM) with the colours blended over black.
bool DecodeWithDwebpOverBlack(const std::string& path, RgbImage& image);

}  // namespace pelmora::test

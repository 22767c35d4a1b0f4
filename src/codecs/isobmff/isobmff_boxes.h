// ISO base media file boxes as the AVIF and HEIF readers need them before handing a file to its
// library: the brands of the leading 'ftyp' box (which reader the file belongs to) and the
// largest picture size any 'ispe' property declares (refused over the pixel limit before the
// library parses or allocates anything).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/picture_limits.h"

namespace pelmora::isobmff {

constexpr uint32_t FourCC(const char (&text)[5]) {
  return uint32_t{static_cast<uint8_t>(text[0])} << 24 |
         uint32_t{static_cast<uint8_t>(text[1])} << 16 |
         uint32_t{static_cast<uint8_t>(text[2])} << 8 | uint32_t{static_cast<uint8_t>(text[3])};
}

struct FileTypeBox {
  uint32_t majorBrand = 0;
  std::vector<uint32_t> compatibleBrands;
  // Whether the brand is the major brand or one of the compatible ones.
  bool Has(uint32_t brand) const;
};

// The least a reader reads to see the 'ftyp' box of an ordinary file.
inline constexpr size_t kFileTypeProbeBytes = 256;

// The 'ftyp' box at the start of `head`; none when the bytes do not begin with one. Brands past
// the end of `head` are left out.
std::optional<FileTypeBox> ReadFileType(std::span<const uint8_t> head);

// Whether the file ends inside one of its top-level boxes: a file cut short, told apart from a
// damaged one when a library refuses it.
bool EndsInsideABox(std::span<const uint8_t> file);

// The largest width x height of the 'ispe' properties in meta/iprp/ipco; {0, 0} without any.
DeclaredSize LargestSpatialExtent(std::span<const uint8_t> file);

}  // namespace pelmora::isobmff

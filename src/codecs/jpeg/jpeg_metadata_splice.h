// Puts metadata into a JPEG file that is already written, without touching its coded data: the
// file's own Exif, XMP and ICC segments go, the new ones come right after SOI (after the JFIF
// APP0 segments when the file starts with them), and every other byte stays as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/picture_metadata.h"

namespace pelmora::jpeg {

// The file with `metadata` in place of its own, or nothing when the file's marker structure
// cannot be followed from SOI to EOI (a cut or damaged file).
std::optional<std::vector<uint8_t>> SpliceJpegMetadata(std::span<const uint8_t> file,
                                                       const PictureMetadata& metadata);

}  // namespace pelmora::jpeg

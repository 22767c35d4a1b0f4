// Puts metadata into a PNG file that is already written, without touching its image data: the
// file's own Exif and XMP chunks go (and, when a profile comes in, every chunk that says how its
// colours are meant: iCCP, sRGB, gAMA, cHRM), the new chunks come right after IHDR, and every
// other chunk stays as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/picture_metadata.h"

namespace pelmora::png {

// The file with `metadata` in place of its own, or nothing when its chunks cannot be followed
// from the signature and IHDR to IEND (a cut or damaged file).
std::optional<std::vector<uint8_t>> SplicePngMetadata(std::span<const uint8_t> file,
                                                      const PictureMetadata& metadata);

}  // namespace pelmora::png

/*
 * Tries the JPEG splicer, and the PNG splicer only when that returns nothing; the caller's vector
 * is overwritten only with bytes one of them produced, so NotParsed leaves the file as it came.
 */
#include "codecs/metadata_splice.h"

#include <optional>
#include <utility>

#include "codecs/jpeg/jpeg_metadata_splice.h"
#include "codecs/png/png_metadata_splice.h"

namespace pelmora {

SpliceStatus SpliceMetadata(std::vector<uint8_t>& file, const PictureMetadata& metadata,
                            EmptyMetadata empty) {
  if (metadata.Empty() && empty == EmptyMetadata::LeavesFile) return SpliceStatus::Unchanged;
  std::optional<std::vector<uint8_t>> spliced = jpeg::SpliceJpegMetadata(file, metadata);
  if (!spliced) spliced = png::SplicePngMetadata(file, metadata);
  if (!spliced) return SpliceStatus::NotParsed;
  file = std::move(*spliced);
  return SpliceStatus::Spliced;
}

}  // namespace pelmora

#include "analysis/converter_metadata.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "codecs/metadata_splice.h"
#include "platform/file_util.h"

namespace pelmora {

bool CarryMetadataInto(const std::string& output, std::string_view extension,
                       const CandidateMetadata& metadata) {
  if (metadata.choice == MetadataChoice::Keep && metadata.chosen.Empty()) return false;
  if (extension != "jpg" && extension != "jpeg" && extension != "png") return false;
  const std::optional<std::string> read = ReadWholeFile(output);
  if (!read) return false;
  std::vector<uint8_t> bytes(read->begin(), read->end());
  // The converter read pixels that are upright: the block must not turn them again.
  PictureMetadata carried = metadata.chosen;
  if (!carried.exif.empty()) carried.exif = ExifWithOrientationOne(carried.exif);
  // Under "strip" and "none" an empty choice still clears what the converter copied.
  if (SpliceMetadata(bytes, carried, EmptyMetadata::ClearsFile) != SpliceStatus::Spliced)
    return false;
  return ReplaceFileContents(
      output, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace pelmora

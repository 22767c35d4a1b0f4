// What a picture carries beside its pixels, kept as the file held it so that a written file
// carries it on unchanged: the Exif block (camera, dates, GPS), the XMP packet and the ICC colour
// profile. Readers fill it, writers of formats that can hold a part write that part, and the
// program chooses what travels (MetadataChoice). A picture without any of it writes exactly as
// before.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace pelmora {

struct PictureMetadata {
  // The TIFF structure of an Exif block, from its byte-order mark ("II*\0" or "MM\0*"): what a
  // JPEG holds after "Exif\0\0", a PNG's eXIf chunk, WebP's EXIF chunk.
  std::vector<uint8_t> exif;
  std::vector<uint8_t> xmp;  // the XMP packet, UTF-8 XML
  std::vector<uint8_t> icc;  // the ICC profile

  bool Empty() const { return exif.empty() && xmp.empty() && icc.empty(); }
  bool operator==(const PictureMetadata&) const = default;
};

// What travels into the files the program writes: everything (keep, the default), the colour
// profile alone (strip: no camera, dates or GPS leave with a picture for the web), or nothing.
enum class MetadataChoice { Keep, Strip, None };
std::string_view MetadataChoiceWord(MetadataChoice choice);
std::optional<MetadataChoice> MetadataChoiceFromWord(std::string_view word);
// `metadata` with only what `choice` lets travel.
PictureMetadata ChosenMetadata(const PictureMetadata& metadata, MetadataChoice choice);

// The Exif block to write with a picture the program turned upright: the same bytes with the
// orientation tag of the first directory set to 1 (top-left), and the Exif pixel width and
// height swapped when that orientation turned the picture by a quarter. A block whose structure
// cannot be followed is returned unchanged.
std::vector<uint8_t> ExifWithOrientationOne(std::span<const uint8_t> exif);

// Splits what a JPEG APP1 segment or a container's Exif box holds: the TIFF structure after an
// optional "Exif\0\0" header (and, for ISO boxes, the 4-byte offset before it). Empty when no
// byte-order mark is found where one must be.
std::span<const uint8_t> ExifTiffStructure(std::span<const uint8_t> payload);

}  // namespace pelmora

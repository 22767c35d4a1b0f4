/*
 * Maps the metadata choice to and from its word and filters a PictureMetadata by it. The Exif
 * helpers work on raw TIFF bytes: ExifTiffStructure finds the structure inside a segment or box,
 * and ExifWithOrientationOne patches a copy in place, so every offset stays valid because no byte
 * moves.
 */
#include "base/picture_metadata.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace pelmora {

namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShortType = 3;
constexpr uint16_t kLongType = 4;
constexpr uint16_t kExifIfdTag = 0x8769;
constexpr uint16_t kPixelXDimensionTag = 0xA002;
constexpr uint16_t kPixelYDimensionTag = 0xA003;

// Eight bytes cover the byte-order mark and the offset of the first directory that read32(4)
// takes.
bool IsByteOrderMark(std::span<const uint8_t> bytes) {
  return bytes.size() >= 8 &&
         ((bytes[0] == 'I' && bytes[1] == 'I' && bytes[2] == 42 && bytes[3] == 0) ||
          (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && bytes[3] == 42));
}

}  // namespace

std::string_view MetadataChoiceWord(MetadataChoice choice) {
  switch (choice) {
    case MetadataChoice::Strip: return "strip";
    case MetadataChoice::None: return "none";
    case MetadataChoice::Keep: break;
  }
  return "keep";
}

std::optional<MetadataChoice> MetadataChoiceFromWord(std::string_view word) {
  if (word == "keep") return MetadataChoice::Keep;
  if (word == "strip") return MetadataChoice::Strip;
  if (word == "none") return MetadataChoice::None;
  return std::nullopt;
}

// Strip keeps only the ICC profile, and None or any value outside the enum gives an empty record.
PictureMetadata ChosenMetadata(const PictureMetadata& metadata, MetadataChoice choice) {
  switch (choice) {
    case MetadataChoice::Keep: return metadata;
    case MetadataChoice::Strip: return PictureMetadata{{}, {}, metadata.icc};
    case MetadataChoice::None: break;
  }
  return {};
}

std::vector<uint8_t> ExifWithOrientationOne(std::span<const uint8_t> exif) {
  std::vector<uint8_t> out(exif.begin(), exif.end());
  if (!IsByteOrderMark(exif)) return out;
  const bool big = exif[0] == 'M';
  // Both readers look at out, the copy, in the byte order of the mark.
  auto read16 = [&](size_t at) -> uint32_t {
    return big ? (uint32_t{out[at]} << 8) | out[at + 1] : out[at] | (uint32_t{out[at + 1]} << 8);
  };
  auto read32 = [&](size_t at) -> uint32_t {
    return big ? (read16(at) << 16) | read16(at + 2) : read16(at) | (read16(at + 2) << 16);
  };
  // The entries of the directory at `ifd`, or none when it does not fit in the block.
  auto entries = [&](uint32_t ifd) -> std::pair<size_t, uint32_t> {
    if (ifd > out.size() || out.size() - ifd < 2) return {0, 0};
    const uint32_t count = read16(ifd);
    // Dividing the space left avoids overflowing count * 12: a 100-byte block with ifd 8 holds at
    // most (100 - 8 - 2) / 12 = 7 entries.
    if ((out.size() - ifd - 2) / 12 < count) return {0, 0};
    return {ifd + 2, count};
  };
  uint32_t stored = 1;
  uint32_t exifIfd = 0;
  const auto [first, count] = entries(read32(4));
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = first + size_t{i} * 12;
    // The pointer to the Exif sub-directory is kept for the dimension swap below.
    if (read16(entry) == kExifIfdTag) exifIfd = read32(entry + 8);
    if (read16(entry) != kOrientationTag || read16(entry + 2) != kShortType) continue;
    // A SHORT value sits in the first two bytes of the entry's value field.
    stored = read16(entry + 8);
    // Writes 1 as a SHORT: 00 01 big-endian, 01 00 little-endian.
    out[entry + 8] = big ? 0 : 1;
    out[entry + 9] = big ? 1 : 0;
  }
  // Orientations 5 to 8 swap the axes: the picture's Exif width and height follow it upright.
  if (stored < 5 || stored > 8 || exifIfd == 0) return out;
  const auto [sub, subCount] = entries(exifIfd);
  size_t width = 0, height = 0;
  for (uint32_t i = 0; i < subCount; ++i) {
    const size_t entry = sub + size_t{i} * 12;
    const uint32_t type = read16(entry + 2);
    if (read32(entry + 4) != 1 || (type != kShortType && type != kLongType)) continue;
    // Entry offsets are at least 2 (ifd + 2), so 0 can stand for not found.
    if (read16(entry) == kPixelXDimensionTag) width = entry;
    if (read16(entry) == kPixelYDimensionTag) height = entry;
  }
  // Only entries of the same type are swapped, so each 4-byte value field moves with a type that
  // reads it correctly.
  if (width && height && read16(width + 2) == read16(height + 2))
    std::swap_ranges(out.begin() + static_cast<long>(width) + 8,
                     out.begin() + static_cast<long>(width) + 12,
                     out.begin() + static_cast<long>(height) + 8);
  return out;
}

std::span<const uint8_t> ExifTiffStructure(std::span<const uint8_t> payload) {
  static constexpr uint8_t kHeader[] = {'E', 'x', 'i', 'f', 0, 0};
  if (payload.size() >= sizeof kHeader && std::memcmp(payload.data(), kHeader, sizeof kHeader) == 0)
    payload = payload.subspan(sizeof kHeader);
  // A structure found right away, with or without the header, needs no offset.
  if (IsByteOrderMark(payload)) return payload;
  // ISO base media files (AVIF, HEIF) and JPEG XL boxes put a 4-byte offset to the structure
  // first; it is usually 0 or points past an "Exif\0\0" header.
  if (payload.size() >= 4) {
    // The offset is read big-endian.
    const uint32_t offset = (uint32_t{payload[0]} << 24) | (uint32_t{payload[1]} << 16) |
                            (uint32_t{payload[2]} << 8) | payload[3];
    // The size is at least 4 here, so the subtraction cannot wrap, and 4 + offset stays within the
    // span.
    if (offset <= payload.size() - 4) {
      std::span<const uint8_t> rest = payload.subspan(4 + offset);
      if (IsByteOrderMark(rest)) return rest;
      if (rest.size() >= sizeof kHeader && std::memcmp(rest.data(), kHeader, sizeof kHeader) == 0 &&
          IsByteOrderMark(rest.subspan(sizeof kHeader)))
        return rest.subspan(sizeof kHeader);
    }
  }
  return {};
}

}  // namespace pelmora

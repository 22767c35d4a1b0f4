// The APP segments that carry a picture's metadata: APP1 "Exif", APP1 XMP and the APP2
// "ICC_PROFILE" chunks, written from PictureMetadata and told apart when read. A profile too
// large for one segment is cut into numbered chunks; the reader puts them back together and
// drops a set whose numbering does not add up.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pelmora::jpeg {

// Payload bytes one segment holds after its two length bytes.
inline constexpr size_t kMostSegmentPayload = 65533;

// APP1 with "Exif\0\0" and the TIFF structure; false (nothing written) when it does not fit.
bool WriteExifSegment(std::vector<uint8_t>& out, std::span<const uint8_t> tiff);
// APP1 with the XMP namespace and the packet; a packet too large for one segment is left out
// (the extended XMP of several segments is not written).
void WriteXmpSegment(std::vector<uint8_t>& out, std::span<const uint8_t> xmp);
// The profile in as many APP2 segments as it needs (at most 255, numbered from 1); a larger
// profile is left out.
void WriteIccSegments(std::vector<uint8_t>& out, std::span<const uint8_t> icc);

// What an APP1 segment's payload holds after its identifier, or empty when it is no XMP segment.
std::span<const uint8_t> XmpPacketOfSegment(std::span<const uint8_t> payload);

// Collects the APP2 "ICC_PROFILE" segments of one file in any order.
class IccChunkCollector {
 public:
  // Takes an APP2 payload; other APP2 segments are ignored.
  void Add(std::span<const uint8_t> payload);
  // The profile, or empty when there was none or the chunks do not make one whole set (a count
  // that changes, a number 0, above the count or seen twice, a missing chunk).
  std::vector<uint8_t> Profile() const;

 private:
  std::vector<std::vector<uint8_t>> chunks_;  // by number - 1
  std::vector<bool> seen_;
  bool broken_ = false;
};

}  // namespace pelmora::jpeg

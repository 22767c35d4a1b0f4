/*
 * Writes metadata APP segments as an identifier followed by the payload, and recognises them when
 * reading. ICC profiles are split into chunks of at most kIccChunkBytes, each headed by its number
 * and the chunk count. On reading, IccChunkCollector fills one slot per number in whatever order
 * the chunks arrive, and Profile joins the slots in number order only when every one has arrived.
 * Any inconsistency marks the collector broken, and it stays broken.
 */
#include "codecs/jpeg/jpeg_metadata_segments.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "codecs/jpeg/jpeg_markers.h"

namespace pelmora::jpeg {

namespace {

// Identifiers with their terminating NUL.
constexpr std::string_view kExifId{"Exif\0\0", 6};
constexpr std::string_view kXmpId{"http://ns.adobe.com/xap/1.0/\0", 29};
constexpr std::string_view kIccId{"ICC_PROFILE\0", 12};
// An ICC chunk's identifier is followed by its number and the count of chunks.
constexpr size_t kIccHeader = kIccId.size() + 2;
// 65533 minus the 14-byte identifier and number header leaves 65519 profile bytes per chunk.
constexpr size_t kIccChunkBytes = kMostSegmentPayload - kIccHeader;
constexpr size_t kMostIccChunks = 255;

bool StartsWith(std::span<const uint8_t> bytes, std::string_view id) {
  return bytes.size() >= id.size() && std::memcmp(bytes.data(), id.data(), id.size()) == 0;
}

void WriteSegment(std::vector<uint8_t>& out, uint16_t marker, std::string_view id,
                  std::span<const uint8_t> head, std::span<const uint8_t> body) {
  WriteMarker(out, marker);
  // The length counts its own two bytes plus identifier, head and body; every caller keeps this
  // sum within 65535.
  PutWord(out, static_cast<uint16_t>(2 + id.size() + head.size() + body.size()));
  out.insert(out.end(), id.begin(), id.end());
  out.insert(out.end(), head.begin(), head.end());
  out.insert(out.end(), body.begin(), body.end());
}

}  // namespace

bool WriteExifSegment(std::vector<uint8_t>& out, std::span<const uint8_t> tiff) {
  if (tiff.size() > kMostSegmentPayload - kExifId.size()) return false;
  WriteSegment(out, kAPP1, kExifId, {}, tiff);
  return true;
}

void WriteXmpSegment(std::vector<uint8_t>& out, std::span<const uint8_t> xmp) {
  if (xmp.empty() || xmp.size() > kMostSegmentPayload - kXmpId.size()) return;
  WriteSegment(out, kAPP1, kXmpId, {}, xmp);
}

void WriteIccSegments(std::vector<uint8_t>& out, std::span<const uint8_t> icc) {
  if (icc.empty()) return;
  // Example: a 140,000-byte profile needs 3 chunks of 65519, 65519 and 8962 bytes.
  const size_t count = (icc.size() + kIccChunkBytes - 1) / kIccChunkBytes;
  if (count > kMostIccChunks) return;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t numbers[2] = {static_cast<uint8_t>(i + 1), static_cast<uint8_t>(count)};
    WriteSegment(out, kAPP2, kIccId, numbers,
                 icc.subspan(i * kIccChunkBytes)
                     .first(std::min(kIccChunkBytes, icc.size() - i * kIccChunkBytes)));
  }
}

std::span<const uint8_t> XmpPacketOfSegment(std::span<const uint8_t> payload) {
  if (!StartsWith(payload, kXmpId)) return {};
  return payload.subspan(kXmpId.size());
}

void IccChunkCollector::Add(std::span<const uint8_t> payload) {
  if (broken_ || !StartsWith(payload, kIccId)) return;
  if (payload.size() < kIccHeader) {
    broken_ = true;
    return;
  }
  const size_t number = payload[kIccId.size()];
  const size_t count = payload[kIccId.size() + 1];
  // The first chunk with a nonzero count fixes the count, and every later chunk must agree with
  // it.
  if (chunks_.empty() && count > 0) {
    chunks_.resize(count);
    seen_.assign(count, false);
  }
  if (count == 0 || count != chunks_.size() || number == 0 || number > count || seen_[number - 1]) {
    broken_ = true;
    return;
  }
  seen_[number - 1] = true;
  // A payload that ends right after the header stores an empty chunk.
  chunks_[number - 1].assign(payload.begin() + kIccHeader, payload.end());
}

std::vector<uint8_t> IccChunkCollector::Profile() const {
  // An unset seen_ entry means a chunk never arrived, so nothing is returned instead of a partial
  // profile.
  if (broken_ || chunks_.empty() || std::find(seen_.begin(), seen_.end(), false) != seen_.end())
    return {};
  std::vector<uint8_t> profile;
  for (const std::vector<uint8_t>& chunk : chunks_)
    profile.insert(profile.end(), chunk.begin(), chunk.end());
  return profile;
}

}  // namespace pelmora::jpeg

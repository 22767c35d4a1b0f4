/*
 * Rewrites a complete PNG byte buffer in one pass. ReadChunkAt walks the chunks from just after
 * the signature, IsReplaced decides which of them are dropped, and every kept chunk is copied byte
 * for byte. AppendOurs writes the new metadata chunks, with fresh CRCs, right after IHDR. The walk
 * stops at IEND and copies any trailing bytes unchanged. Any chunk that cannot be parsed, or a
 * first chunk that is not a 13-byte IHDR, makes the whole splice return nothing rather than a
 * partial file.
 */
#include "codecs/png/png_metadata_splice.h"

#include <algorithm>
#include <string_view>

#include "codecs/png/png_chunks.h"
#include "codecs/png/png_metadata_chunks.h"
#include "platform/crc32.h"

namespace pelmora::png {

namespace {

// Chunk lengths above 2^31 - 1 are not PNG.
constexpr uint32_t kMostChunkLength = 0x7FFFFFFF;
constexpr size_t kChunkOverhead = 12;  // length, type, CRC
constexpr size_t kImageHeaderLength = 13;

struct Chunk {
  size_t start = 0;
  size_t end = 0;
  std::string_view type;
  std::span<const uint8_t> data;
};

uint32_t BigEndian32(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
         bytes[3];
}

void PutBigEndian32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// Even an empty chunk needs 12 bytes for its length, type and CRC, and the length must fit in the
// rest of the file, so a zero-length IEND with exactly 12 bytes left passes. Type bytes outside
// A-Z and a-z mean the bytes are not a chunk.
bool ReadChunkAt(std::span<const uint8_t> file, size_t pos, Chunk& chunk) {
  if (file.size() - pos < kChunkOverhead) return false;
  const uint32_t length = BigEndian32(file.data() + pos);
  if (length > kMostChunkLength || length > file.size() - pos - kChunkOverhead) return false;
  chunk.start = pos;
  chunk.type = std::string_view(reinterpret_cast<const char*>(file.data() + pos + 4), 4);
  if (!std::all_of(chunk.type.begin(), chunk.type.end(),
                   [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }))
    return false;
  chunk.data = file.subspan(pos + 8, length);
  chunk.end = pos + kChunkOverhead + length;
  return true;
}

// The keyword of a text chunk (tEXt, zTXt, iTXt): the bytes before the first NUL.
std::string_view TextKeyword(const Chunk& chunk) {
  // With no NUL, the whole of the data counts as the keyword.
  const auto nul = std::find(chunk.data.begin(), chunk.data.end(), uint8_t{0});
  return std::string_view(reinterpret_cast<const char*>(chunk.data.data()),
                          static_cast<size_t>(nul - chunk.data.begin()));
}

bool IsTextChunk(const Chunk& chunk) {
  return chunk.type == "tEXt" || chunk.type == "zTXt" || chunk.type == "iTXt";
}

// ImageMagick also keeps a picture's profiles as hex text under these keywords, and each Exif
// tag (camera, GPS) and profile description as a text of its own ("exif:Make").
bool IsRawProfileText(const Chunk& chunk, std::string_view profile) {
  constexpr std::string_view kPrefix = "Raw profile type ";
  const std::string_view keyword = TextKeyword(chunk);
  // The size check makes the match exact: "Raw profile type exif" matches the profile "exif", but
  // a keyword with more bytes after "exif" does not.
  return IsTextChunk(chunk) && keyword.size() == kPrefix.size() + profile.size() &&
         keyword.starts_with(kPrefix) && keyword.ends_with(profile);
}

bool IsTextCopyOf(const Chunk& chunk, std::string_view group) {
  return IsTextChunk(chunk) && TextKeyword(chunk).starts_with(group);
}

bool IsReplaced(const Chunk& chunk, bool profileComes) {
  // Exif and XMP copies are dropped whether or not the metadata brings new ones, so an empty
  // record removes them. The colour chunks go only when a new profile comes to replace them.
  if (chunk.type == "eXIf" || (chunk.type == "iTXt" && TextKeyword(chunk) == "XML:com.adobe.xmp"))
    return true;
  if (IsRawProfileText(chunk, "exif") || IsRawProfileText(chunk, "xmp") ||
      IsRawProfileText(chunk, "APP1") || IsTextCopyOf(chunk, "exif:"))
    return true;
  if (!profileComes) return false;
  return chunk.type == "iCCP" || chunk.type == "sRGB" || chunk.type == "gAMA" ||
         chunk.type == "cHRM" || IsRawProfileText(chunk, "icc") || IsRawProfileText(chunk, "icm") ||
         IsTextCopyOf(chunk, "icc:");
}

void AppendChunk(std::vector<uint8_t>& out, std::string_view type, std::span<const uint8_t> data) {
  // The CRC covers the type and the data, from typeAt to the end, and not the length.
  PutBigEndian32(out, static_cast<uint32_t>(data.size()));
  const size_t typeAt = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  PutBigEndian32(out, Crc32(std::span<const uint8_t>(out.data() + typeAt, out.size() - typeAt)));
}

void AppendOurs(std::vector<uint8_t>& out, const PictureMetadata& metadata) {
  // The same chunks, in the same order, as the writer's: iCCP before PLTE, eXIf before IDAT.
  if (!metadata.icc.empty()) {
    const std::vector<uint8_t> data = IccChunkData(metadata.icc);
    // When the profile does not deflate, no iCCP chunk is written.
    if (!data.empty()) AppendChunk(out, "iCCP", data);
  }
  if (!metadata.exif.empty()) AppendChunk(out, "eXIf", metadata.exif);
  if (!metadata.xmp.empty()) AppendChunk(out, "iTXt", XmpChunkData(metadata.xmp));
}

}  // namespace

std::optional<std::vector<uint8_t>> SplicePngMetadata(std::span<const uint8_t> file,
                                                      const PictureMetadata& metadata) {
  if (file.size() < kSignature.size() ||
      !std::equal(kSignature.begin(), kSignature.end(), file.begin()))
    return std::nullopt;
  const bool profileComes = !metadata.icc.empty();
  std::vector<uint8_t> out;
  // The 256 extra bytes leave room for the new chunks' lengths, types, CRCs and keywords on top of
  // their data.
  out.reserve(file.size() + metadata.exif.size() + metadata.xmp.size() + metadata.icc.size() + 256);
  out.insert(out.end(), file.begin(), file.begin() + kSignature.size());
  size_t pos = kSignature.size();
  Chunk chunk;
  bool first = true;
  while (true) {
    if (!ReadChunkAt(file, pos, chunk)) return std::nullopt;
    if (first && (chunk.type != "IHDR" || chunk.data.size() != kImageHeaderLength))
      return std::nullopt;
    if (!IsReplaced(chunk, profileComes))
      out.insert(out.end(), file.begin() + chunk.start, file.begin() + chunk.end);
    // IHDR is never replaced, so it is already in out and the new chunks follow it directly.
    if (first) AppendOurs(out, metadata);
    first = false;
    pos = chunk.end;
    if (chunk.type == "IEND") break;
  }
  // Any bytes after IEND are kept as they are.
  out.insert(out.end(), file.begin() + pos, file.end());
  return out;
}

}  // namespace pelmora::png

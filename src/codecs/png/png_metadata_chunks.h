// The chunks that carry a picture's metadata in PNG: iCCP (the ICC profile, deflated), iTXt
// with the keyword "XML:com.adobe.xmp" (the XMP packet) and eXIf (the Exif TIFF structure, as
// it is). The zlib data is the program's own inflate and deflate; a chunk that does not decode
// gives nothing, never an error of the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pelmora::png {

// No real ICC profile comes near this; a chunk that inflates past it is refused.
inline constexpr size_t kMostIccProfileBytes = size_t{16} << 20;
// The same bound for a compressed XMP packet.
inline constexpr size_t kMostXmpBytes = size_t{16} << 20;

// The profile an iCCP chunk's data holds, or empty when the chunk is malformed, its zlib data
// does not decode whole, or it is larger than kMostIccProfileBytes.
std::vector<uint8_t> IccProfileOfChunk(std::span<const uint8_t> data);
// iCCP data for a profile: the name "ICC profile", compression method 0, the deflated profile.
std::vector<uint8_t> IccChunkData(std::span<const uint8_t> profile);

// The XMP packet of an iTXt chunk's data (compressed or not), or empty when the chunk has
// another keyword or cannot be read.
std::vector<uint8_t> XmpOfTextChunk(std::span<const uint8_t> data);
// Uncompressed iTXt data with the XMP keyword and empty language and translated keyword.
std::vector<uint8_t> XmpChunkData(std::span<const uint8_t> xmp);

}  // namespace pelmora::png

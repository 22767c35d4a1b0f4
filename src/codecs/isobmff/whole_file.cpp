/*
 * Reads a stream's bytes from a given offset to its end into memory, and checks the file type box
 * at the stream's current position. ReadWholeFile reserves space when the stream reports its size,
 * then reads 1 MiB pieces until a piece comes back short. Files over kMaxFileBytes are refused,
 * and allocation failure becomes ecNoMemory. ProbeFileType reads at most kFileTypeProbeBytes and
 * passes only the bytes actually read to ReadFileType.
 */
#include "codecs/isobmff/whole_file.h"

#include <algorithm>
#include <array>
#include <new>
#include <span>

namespace pelmora::isobmff {

ErrorCode ReadWholeFile(TpelBufferStream& buffer, int64_t start, std::vector<uint8_t>& bytes) {
  constexpr int64_t kPiece = int64_t{1} << 20;
  bytes.clear();
  buffer.Seek(start);
  try {
    const int64_t size = buffer.GetSize();
    // When the size is not above start, nothing is reserved and the loop finds the end through a
    // short read.
    if (size > start) {
      if (size - start > kMaxFileBytes) return ecFormatNotSupported;
      bytes.reserve(static_cast<size_t>(size - start));
    }
    for (;;) {
      const size_t used = bytes.size();
      if (static_cast<int64_t>(used) >= kMaxFileBytes) {
        // One more byte tells a file of exactly the limit from a longer one.
        uint8_t extra = 0;
        if (buffer.Read(&extra, 1) > 0) return ecFormatNotSupported;
        break;
      }
      const int64_t piece = std::min(kPiece, kMaxFileBytes - static_cast<int64_t>(used));
      bytes.resize(used + static_cast<size_t>(piece));
      const int64_t got = buffer.Read(bytes.data() + used, piece);
      // A negative Read result counts as zero bytes, so the vector shrinks to exactly what was
      // read.
      bytes.resize(used + static_cast<size_t>(std::max<int64_t>(got, 0)));
      if (got < piece) break;
    }
  } catch (const std::bad_alloc&) {
    bytes.clear();
    return ecNoMemory;
  }
  // Read failures left by reaching the end are cleared before success is reported.
  buffer.ClearFailures();
  return ecNone;
}

std::optional<FileTypeBox> ProbeFileType(TpelBufferStream& buffer) {
  std::array<uint8_t, kFileTypeProbeBytes> head{};
  const int64_t got = buffer.Read(head.data(), static_cast<int64_t>(head.size()));
  buffer.ClearFailures();
  return ReadFileType(
      std::span<const uint8_t>(head.data(), static_cast<size_t>(std::max<int64_t>(got, 0))));
}

}  // namespace pelmora::isobmff

/*
 * Parses the TIFF header and walks the IFD chain of TpelTIFFImage. ReadHeader must run first,
 * because it sets the byte order, FirstIfdOffset and streamSize_, and ChainIfds depends on all
 * three to follow the next-IFD pointers within the stream.
 */
#include "codecs/tiff/tiff_image.h"

#include <unordered_set>

namespace pelmora {

namespace {

// A chain longer than this is taken as broken (every IFD needs at least 18 bytes anyway).
constexpr size_t kMaxIfds = 65535;

}  // namespace

ErrorCode TpelTIFFImage::ReadHeader(Stream* stream) {
  if (TpelImageFile::ReadHeader(stream) == ecNotOpen) return Error;
  if (Buffer.Target() != stream) Buffer.Attach(stream);
  Buffer.Seek(StreamStart);
  uint8_t head[8];
  if (!Buffer.ReadExact(head, sizeof head)) {
    Buffer.ClearFailures();
    return Error = ecUnknownFormat;
  }
  // The first two bytes are combined as a big-endian word, so "II" gives 0x4949 on any host.
  ByteOrder = static_cast<uint16_t>(head[0] << 8 | head[1]);
  // Any unknown mark makes BigEndian true here, but it is rejected just below.
  Buffer.BigEndian = ByteOrder != kLittleEndian;
  const bool big = Buffer.BigEndian;
  const uint16_t magic =
      static_cast<uint16_t>(big ? head[2] << 8 | head[3] : head[3] << 8 | head[2]);
  if (magic != 42 || (ByteOrder != kLittleEndian && ByteOrder != kBigEndian))
    return Error = ecUnknownFormat;
  FirstIfdOffset =
      big ? uint32_t{head[4]} << 24 | uint32_t{head[5]} << 16 | uint32_t{head[6]} << 8 | head[7]
          : uint32_t{head[7]} << 24 | uint32_t{head[6]} << 16 | uint32_t{head[5]} << 8 | head[4];
  streamSize_ = Buffer.GetSize() - StreamStart;
  // Only the 8 header bytes have been read so far.
  extent_ = 8;
  return Error = ecNone;
}

std::vector<uint32_t> TpelTIFFImage::ChainIfds() {
  std::vector<uint32_t> offsets;
  std::unordered_set<uint32_t> seen;
  uint32_t offset = FirstIfdOffset;
  // The walk stops at a zero pointer, at an offset whose entry count does not fit, at kMaxIfds, or
  // at a repeated offset (a cycle).
  while (offset != 0 && int64_t{offset} + 2 <= streamSize_ && offsets.size() < kMaxIfds &&
         seen.insert(offset).second) {
    offsets.push_back(offset);
    Buffer.Seek(StreamStart + offset);
    const uint16_t entries = Buffer.ReadWord();
    // Example: an IFD at 8 with 10 entries has its next pointer at 8 + 2 + 120 = 130, which needs
    // a stream of at least 134 bytes.
    const int64_t nextAt = int64_t{offset} + 2 + int64_t{entries} * 12;
    if (Buffer.ReadFailed() || nextAt + 4 > streamSize_) break;
    Buffer.Seek(StreamStart + nextAt);
    offset = Buffer.ReadLong();
    if (Buffer.ReadFailed()) break;
  }
  // Clearing the failures keeps a short read here from affecting later reads.
  Buffer.ClearFailures();
  return offsets;
}

}  // namespace pelmora

/*
 * Converts between the TIFF structure of a JPEG Exif segment and the information record, with
 * TpelExifImage handling the IFDs. Reading copies the bytes into a memory stream, checks the byte
 * order mark and the magic 42, reads IFD 0 at base 0, then its orientation and sub-IFDs. Writing
 * builds IFD 0 from fixed compression and resolution tags plus the sub-IFD pointers, and appends
 * the IFDs after an 8-byte little-endian header.
 */
#include "codecs/tiff/tiff_exif_block.h"

#include <algorithm>
#include <new>

#include "base/error_codes.h"
#include "codecs/tiff/tiff_exif.h"
#include "platform/stream.h"

namespace pelmora {

uint32_t DotsPerInchTimes10000(int32_t pelsPerMeter) {
  // Example: 3780 pixels per metre gives 960120, which is 96.012 dpi over 10000. Negative input
  // becomes 0, and products above 32 bits are clamped.
  const int64_t value = int64_t{std::max(pelsPerMeter, 0)} * 254;
  return static_cast<uint32_t>(std::min<int64_t>(value, 0xFFFFFFFF));
}

uint8_t ReadExifBlock(std::span<const uint8_t> body, TpelImageInfo& info, bool withMainTags) {
  // Eight bytes hold the byte order mark, the magic word and the first IFD offset.
  if (body.size() < 8) return ecUnknownFormat;
  const bool little = body[0] == 'I' && body[1] == 'I';
  const bool big = body[0] == 'M' && body[1] == 'M';
  if (!little && !big) return ecUnknownFormat;
  MemoryStream stream(std::vector<uint8_t>(body.begin(), body.end()));
  TpelBufferStream buffer;
  buffer.Attach(&stream);
  buffer.BigEndian = big;
  buffer.Seek(2);
  if (buffer.ReadWord() != 42) return ecUnknownFormat;
  const uint32_t first = buffer.ReadLong();
  TpelExifImage ifd;
  // Base 0 means every offset in the block counts from its first byte.
  if (!ifd.ReadIfd(buffer, 0, first)) return ecUnknownFormat;
  if (withMainTags) ifd.ReadInfoTags(info);
  ifd.ReadOrientation(info);
  ifd.ReadSubIfds(buffer, 0, info);
  return ecNone;
}

uint16_t ReadExifOrientation(std::span<const uint8_t> body) {
  TpelImageInfo scratch;
  // A failed read leaves scratch as constructed, so its default Orientation is returned.
  ReadExifBlock(body, scratch);
  return scratch.Orientation;
}

ErrorCode WriteExifBlock(const TpelImageInfo& info, int32_t xPelsPerMeter, int32_t yPelsPerMeter,
                         std::vector<uint8_t>& body) {
  try {
    TpelExifImage ifd;
    ifd.AddShort(tiff_tag::Compression, 7);
    ifd.AddShort(tiff_tag::ResolutionUnit, 2);
    ifd.AddRational(tiff_tag::XResolution, DotsPerInchTimes10000(xPelsPerMeter), 10000);
    ifd.AddRational(tiff_tag::YResolution, DotsPerInchTimes10000(yPelsPerMeter), 10000);
    ifd.AddSubIfds(info);
    // The first IFD offset is 8, which points just past this header.
    body = {'I', 'I', 42, 0, 8, 0, 0, 0};
    // The 8 matches the header's pointer, and a next-IFD offset of 0 ends the chain.
    const std::vector<uint8_t> ifds = ifd.SerializeWithSubIfds(8, 0, false);
    body.insert(body.end(), ifds.begin(), ifds.end());
    return ecNone;
  } catch (const std::bad_alloc&) {
    // No half-built block is left for the caller.
    body.clear();
    return ecNoMemory;
  }
}

}  // namespace pelmora

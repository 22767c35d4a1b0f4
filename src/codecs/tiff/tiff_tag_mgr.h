// TpelTAGMgr: reads one TIFF image file directory (IFD) into a tag list, finds tags and reads
// their values; for writing it collects tags and lays an IFD out with its value area. Every
// offset is relative to the TIFF header, every length is checked against the stream before it
// is trusted.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "codecs/buffer_stream.h"
#include "codecs/tiff/tiff_tag.h"

namespace pelmora {

class TpelTAGMgr {
 public:
  static constexpr size_t kMaxTags = 256;

  virtual ~TpelTAGMgr() = default;

  // Reads the IFD at offset from the TIFF header at base, in the byte order of
  // buffer.BigEndian. False when not even its entry count lies inside the stream. Values that
  // do not fit in their entry are fetched when they lie inside the stream (else the tag stays
  // unloaded); entries past the first kMaxTags are skipped.
  bool ReadIfd(TpelBufferStream& buffer, int64_t base, uint32_t offset);

  const TpelTIFFTAG* Find(uint16_t tag) const;
  uint32_t Integer(uint16_t tag, uint32_t fallback, size_t index = 0) const;
  bool Number(uint16_t tag, double& value, size_t index = 0) const;
  std::string Text(uint16_t tag) const;
  // Elements of an integer tag (BYTE, SHORT, LONG); empty when missing.
  std::vector<uint32_t> Integers(uint16_t tag) const;

  // Writing: a tag added twice replaces the first. Data holds Count little-endian elements.
  TpelTIFFTAG& Add(uint16_t tag, uint16_t type, uint32_t count, std::vector<uint8_t> data);
  void AddShorts(uint16_t tag, std::span<const uint16_t> values);
  void AddShort(uint16_t tag, uint16_t value) { AddShorts(tag, {&value, 1}); }
  void AddLongs(uint16_t tag, std::span<const uint32_t> values);
  void AddLong(uint16_t tag, uint32_t value) { AddLongs(tag, {&value, 1}); }
  void AddRational(uint16_t tag, uint32_t numerator, uint32_t denominator);
  void AddText(uint16_t tag, const std::string& text);
  void Remove(uint16_t tag);

  // Bytes of the IFD with its value area (always even).
  uint32_t ByteSize() const;
  // The IFD as it is stored at offset, followed by its value area: entries sorted by tag.
  std::vector<uint8_t> Serialize(uint32_t offset, uint32_t nextIfd, bool bigEndian) const;

  TpelTAGList Tags;
  uint32_t NextIfd = 0;
  uint16_t EntryCount = 0;  // entries the IFD declared
  int64_t Extent = 0;       // end of the furthest byte read, from the TIFF header
};

// Little-endian element bytes turned into the other order in place (and back).
void SwapElements(std::vector<uint8_t>& data, uint16_t type);

}  // namespace pelmora

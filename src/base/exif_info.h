// Exif and GPS sub-records of the information record: the tags of an Exif or GPS IFD as read,
// kept so that they can be written again. Values are held as the raw bytes of the tag in
// little-endian order (what the tag manager reads and writes).
#pragma once

#include <cstdint>
#include <vector>

namespace pelmora {

struct TpelExifTag {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  std::vector<uint8_t> value;
  friend bool operator==(const TpelExifTag&, const TpelExifTag&) = default;
};

struct TpelImageExifInfo {
  std::vector<TpelExifTag> tags;
  // Tags of the interoperability IFD that the Exif IFD points to (tag 40965).
  std::vector<TpelExifTag> interop;
  friend bool operator==(const TpelImageExifInfo&, const TpelImageExifInfo&) = default;
};

struct TpelImageGPSInfo {
  std::vector<TpelExifTag> tags;
  friend bool operator==(const TpelImageGPSInfo&, const TpelImageGPSInfo&) = default;
};

}  // namespace pelmora

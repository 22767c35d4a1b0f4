// TpelExifImage: the tag manager of one TIFF image's IFD together with what hangs off it: the
// descriptive text tags of the information record, and the Exif (with its interoperability
// IFD) and GPS IFDs that fill the record's Exif and GPS sub-records. The TIFF codec uses it for
// its image IFD; the JPEG codec's Exif segment uses it through tiff_exif_block.h.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/image_info.h"
#include "codecs/tiff/tiff_tag_mgr.h"

namespace pelmora {

class TpelExifImage : public TpelTAGMgr {
 public:
  // Whether a tag of the Exif IFD is one the information record keeps.
  static bool IsKeptExifTag(uint16_t tag);
  static bool IsKeptGpsTag(uint16_t tag) { return tag <= 30; }

  // Reading, after ReadIfd: texts, page number and date into the record.
  void ReadInfoTags(TpelImageInfo& info) const;
  // Reading, after ReadIfd: the Orientation tag into the record (a value outside 1 to 8 is
  // ignored).
  void ReadOrientation(TpelImageInfo& info) const;
  // Reading: the Exif, interoperability and GPS IFDs this IFD points to, into the record's
  // sub-records (made only for IFDs that can be read).
  void ReadSubIfds(TpelBufferStream& buffer, int64_t base, TpelImageInfo& info);

  // Writing: the record's non-empty texts, and DateTime when its FileDate is set.
  void AddInfoTags(const TpelImageInfo& info);
  // Writing: pointer tags and sub-IFDs for the record's Exif and GPS sub-records.
  void AddSubIfds(const TpelImageInfo& info);
  // This IFD at offset (even), then its sub-IFDs, with their pointers filled in.
  std::vector<uint8_t> SerializeWithSubIfds(uint32_t offset, uint32_t nextIfd, bool bigEndian);

 private:
  std::unique_ptr<TpelTAGMgr> exif_, interop_, gps_;
};

}  // namespace pelmora

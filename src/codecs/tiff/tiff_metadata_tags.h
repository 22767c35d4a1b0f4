// The tags of a TIFF image's IFD that carry a picture's metadata as blocks: the XMP packet
// (tag 700, BYTE) and the ICC profile (tag 34675, UNDEFINED). Exif data in TIFF is a directory
// of its own that the Exif and GPS records carry (tiff_exif.h), not a block.
#pragma once

#include "base/picture_metadata.h"
#include "codecs/tiff/tiff_tag_mgr.h"

namespace pelmora {

namespace tiff_tag {
inline constexpr uint16_t Xmp = 700, IccProfile = 34675;
}  // namespace tiff_tag

// Reading, after ReadIfd: the blocks whose values could be loaded.
void ReadMetadataTags(const TpelTAGMgr& ifd, PictureMetadata& metadata);
// Writing: a tag for each block the metadata has.
void AddMetadataTags(TpelTAGMgr& ifd, const PictureMetadata& metadata);

}  // namespace pelmora

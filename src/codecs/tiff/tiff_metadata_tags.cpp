/*
 * Copies the XMP and ICC blocks between an IFD's tag manager and PictureMetadata. A read leaves a
 * block as it was when its tag is absent, unloaded or of another type. A write skips empty blocks.
 */
#include "codecs/tiff/tiff_metadata_tags.h"

#include <limits>

namespace pelmora {

namespace {

// Both tags hold bytes; writers differ on BYTE or UNDEFINED, so either is taken.
void ReadBlock(const TpelTAGMgr& ifd, uint16_t tag, std::vector<uint8_t>& block) {
  const TpelTIFFTAG* entry = ifd.Find(tag);
  if (!entry || !entry->Loaded || (entry->Type != ttByte && entry->Type != ttUndefined)) return;
  block = entry->Data;
}

void AddBlock(TpelTAGMgr& ifd, uint16_t tag, uint16_t type, const std::vector<uint8_t>& block) {
  // The count field is 32 bits, so a larger block is left out rather than truncated.
  if (block.empty() || block.size() > std::numeric_limits<uint32_t>::max()) return;
  ifd.Add(tag, type, static_cast<uint32_t>(block.size()), block);
}

}  // namespace

void ReadMetadataTags(const TpelTAGMgr& ifd, PictureMetadata& metadata) {
  ReadBlock(ifd, tiff_tag::Xmp, metadata.xmp);
  ReadBlock(ifd, tiff_tag::IccProfile, metadata.icc);
}

void AddMetadataTags(TpelTAGMgr& ifd, const PictureMetadata& metadata) {
  AddBlock(ifd, tiff_tag::Xmp, ttByte, metadata.xmp);
  AddBlock(ifd, tiff_tag::IccProfile, ttUndefined, metadata.icc);
}

}  // namespace pelmora

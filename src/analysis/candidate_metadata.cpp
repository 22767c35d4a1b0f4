/*
 * Decides what metadata each candidate file is written with. After the file is read back, it
 * reports whether transparency or a non-sRGB colour profile was lost.
 */
#include "analysis/candidate_metadata.h"

#include "codecs/icc_profile.h"

namespace pelmora {

CandidateMetadata CandidateMetadataOf(const PictureMetadata& image1, MetadataChoice choice,
                                      bool image1HasAlpha, bool flatten) {
  CandidateMetadata metadata;
  // Flattening drops transparency on purpose, so only an unflattened picture with alpha must keep
  // it.
  metadata.transparencyMustStay = image1HasAlpha && !flatten;
  metadata.choice = choice;
  metadata.chosen = ChosenMetadata(image1, choice);
  metadata.profileMustTravel = !metadata.chosen.icc.empty() && !ProfileIsSrgb(metadata.chosen.icc);
  return metadata;
}

void PrepareWrite(TpelImageFileMgr& manager, const CandidateMetadata& metadata) {
  // Keep with nothing chosen leaves the manager's record as it was.
  if (metadata.choice == MetadataChoice::Keep && metadata.chosen.Empty()) return;
  TpelImageInfo& record = manager.ImageInfo();
  record.Metadata = metadata.chosen;
  if (metadata.choice != MetadataChoice::Keep) {
    record.Exif.reset();
    record.GPS.reset();
  }
}

std::string LossNote(const CandidateMetadata& metadata, const TpelImageInfo& readBack) {
  // Transparency is checked first, so a file that lost both reports only the transparency note.
  if (metadata.transparencyMustStay && !readBack.HasAlpha) return kTransparencyLostNote;
  if (metadata.profileMustTravel && readBack.Metadata.icc != metadata.chosen.icc)
    return kProfileLostNote;
  return {};
}

}  // namespace pelmora

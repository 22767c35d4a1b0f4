#include "analysis/candidate_metadata.h"

#include "codecs/icc_profile.h"

namespace pelmora {

CandidateMetadata CandidateMetadataOf(const PictureMetadata& image1, MetadataChoice choice) {
  CandidateMetadata metadata;
  metadata.choice = choice;
  metadata.chosen = ChosenMetadata(image1, choice);
  metadata.profileMustTravel = !metadata.chosen.icc.empty() && !ProfileIsSrgb(metadata.chosen.icc);
  return metadata;
}

void PrepareWrite(TpelImageFileMgr& manager, const CandidateMetadata& metadata) {
  if (metadata.choice == MetadataChoice::Keep && metadata.chosen.Empty()) return;
  TpelImageInfo& record = manager.ImageInfo();
  record.Metadata = metadata.chosen;
  if (metadata.choice != MetadataChoice::Keep) {
    record.Exif.reset();
    record.GPS.reset();
  }
}

std::string ProfileLossNote(const CandidateMetadata& metadata, const PictureMetadata& readBack) {
  if (!metadata.profileMustTravel || readBack.icc == metadata.chosen.icc) return {};
  return kProfileLostNote;
}

}  // namespace pelmora

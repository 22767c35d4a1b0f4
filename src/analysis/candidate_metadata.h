// What the candidates' files carry of Image 1's Exif, XMP and colour profile. Each write gets
// the metadata the settings let travel; a result whose file lost a colour profile that is not
// sRGB would show other colours than Image 1 in every viewer, so it stays in the list with a
// note but is never the best choice. A picture without metadata writes and measures exactly as
// before.
#pragma once

#include <string>

#include "base/image_info.h"
#include "base/picture_metadata.h"
#include "codecs/format_manager.h"

namespace pelmora {

struct CandidateMetadata {
  PictureMetadata chosen;  // what each written file carries
  MetadataChoice choice = MetadataChoice::Keep;
  // Image 1 has a colour profile other than sRGB, and the choice lets it travel.
  bool profileMustTravel = false;
  // Image 1 has transparency, and the user did not ask to flatten it.
  bool transparencyMustStay = false;
};

CandidateMetadata CandidateMetadataOf(const PictureMetadata& image1, MetadataChoice choice,
                                      bool image1HasAlpha = false, bool flatten = false);

// Prepares the record the manager's next write takes. Under "keep" a picture without metadata
// leaves the manager untouched; otherwise the record carries the chosen metadata, and "strip" and
// "none" also drop the Exif and GPS records a writer would make an Exif block of.
void PrepareWrite(TpelImageFileMgr& manager, const CandidateMetadata& metadata);

// The note of a result whose file, as read back, has the record `readBack`: empty when it may be
// the best choice.
std::string LossNote(const CandidateMetadata& metadata, const TpelImageInfo& readBack);

inline constexpr const char* kProfileLostNote =
    "not a choice: its file lost the colour profile (Image 1 is not sRGB)";
inline constexpr const char* kTransparencyLostNote =
    "not a choice: its file lost the transparency (--flatten lets it go)";

}  // namespace pelmora

// A JPEG carrying every kind of metadata the program keeps (Exif with camera, date, GPS and a
// turned orientation; an XMP packet; a wide-gamut ICC profile), made with exiftool, and what
// exiftool reads back from a file, for the tests of formats that carry metadata.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/picture_metadata.h"
#include "support/test_support.h"

namespace pelmora::test {

// exiftool, cjpeg and Debian's Adobe RGB compatible profile (icc-profiles-free).
bool HaveMetadataTools();
std::string AdobeRgbProfilePath();

struct TaggedJpeg {
  std::string path;
  // What the JPEG carries, as exiftool extracts it: the Exif TIFF structure (orientation 6),
  // the XMP packet and the ICC profile.
  PictureMetadata metadata;
};
// A 64x48 picture tagged by exiftool in `dir`; false when a tool fails.
bool MakeTaggedJpeg(const TempDir& dir, TaggedJpeg& out);

// `exiftool -j -G -n`: each "Group:Tag" with its value as printed (strings without quotes).
std::map<std::string, std::string> ExiftoolTags(const std::string& path);
// `exiftool -icc_profile -b`: the ICC profile a file carries, empty without one.
std::vector<uint8_t> ExiftoolIcc(const std::string& path);

// The Exif and XMP tags of the tagged JPEG that every file written from it must carry.
const std::vector<std::string>& CarriedTags();
// Checks that exiftool finds in `written` every carried tag of `source` with the same value,
// orientation 1, and (with withIcc) the ICC profile `icc`.
void ExpectCarriesTags(const std::string& written, const std::string& source,
                       const std::vector<uint8_t>& icc, bool withIcc);

}  // namespace pelmora::test

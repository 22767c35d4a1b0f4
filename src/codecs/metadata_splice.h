// Puts a picture's metadata (Exif, XMP, ICC profile) into a JPEG or PNG file another program
// wrote, without coding the picture again: the file's own metadata of those kinds is replaced
// by ours, the coded data stays byte for byte. The file's kind is told by its first bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/picture_metadata.h"

namespace pelmora {

// What an empty PictureMetadata does: nothing (a picture without metadata changes no file), or
// clear the file's own Exif and XMP (and a JPEG's profile), when settings let nothing travel
// that the program that wrote the file copied into it.
enum class EmptyMetadata { LeavesFile, ClearsFile };

enum class SpliceStatus {
  Spliced,    // the file's bytes now carry the metadata
  Unchanged,  // an empty metadata that leaves the file
  NotParsed,  // not a JPEG or PNG whose structure can be followed to its end: left unchanged
};

// Replaces the metadata `file` carries with `metadata`; the Exif block goes in as it is (a
// caller whose pixels are upright gives the block ExifWithOrientationOne made). A JPEG gets
// each part its writer would write (a part too large for its segments is left out), a PNG
// gets iCCP, eXIf and the XMP iTXt after IHDR.
SpliceStatus SpliceMetadata(std::vector<uint8_t>& file, const PictureMetadata& metadata,
                            EmptyMetadata empty = EmptyMetadata::LeavesFile);

}  // namespace pelmora

// A picture's width and height without decoding it: what a batch needs to know before it starts
// (which pictures it will reduce, how much memory the largest needs). PNG, JPEG and BMP, the
// formats of nearly every photo, are read from their headers (a few hundred bytes; a JPEG's
// markers are skipped by their lengths up to its frame header); any other file is read whole
// through a format manager of its own, as an analysis would read it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelmora {

struct ImageDimensions {
  int width = 0;
  int height = 0;
};

// From the first bytes of a PNG (signature and IHDR) or BMP (file and info header); nothing
// for anything else.
std::optional<ImageDimensions> DimensionsFromHeaderBytes(std::string_view head);

// The file's picture size; nothing when it cannot be read.
std::optional<ImageDimensions> ReadImageDimensions(const std::string& path);

}  // namespace pelmora

// Where the Exif APP1 segment meets the tag manager of the TIFF codec.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/error_codes.h"
#include "base/image_info.h"

namespace pelmora::jpeg {

// The body of an APP1 segment ("Exif", two zero bytes, TIFF header and IFDs) for the record's
// Exif and GPS data, or empty when there is nothing to write. `error` gets 2 on failure.
std::vector<uint8_t> BuildExifBody(const TpelImageInfo& info, ErrorCode& error);

// Reader: `tiff` is the segment's data after "Exif" and the two zero bytes. A body the tag
// manager cannot read leaves the record without Exif data.
void ReadExifBody(std::span<const uint8_t> tiff, TpelImageInfo& info);

}  // namespace pelmora::jpeg

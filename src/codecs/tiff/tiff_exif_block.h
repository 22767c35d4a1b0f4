// The TIFF structure inside a JPEG Exif APP1 segment (the bytes after "Exif" and two zeros):
// reading it into the information record's Exif and GPS sub-records, and writing one from them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/error_codes.h"
#include "base/image_info.h"

namespace pelmora {

// Reads the header, IFD 0 (its Orientation) and the Exif, interoperability and GPS IFDs it
// points to. With withMainTags the descriptive texts of IFD 0 (Make, Model, ...) go into the
// record too.
// Returns 0, or 9 when the bytes do not start with a TIFF header and a readable IFD 0.
uint8_t ReadExifBlock(std::span<const uint8_t> body, TpelImageInfo& info,
                      bool withMainTags = false);

// Only the Orientation of IFD 0: 1 to 8, or 1 when the block has none or a value outside them.
uint16_t ReadExifOrientation(std::span<const uint8_t> body);

// A little-endian TIFF structure: "II", 42, offset 8, IFD 0 with Compression 7,
// ResolutionUnit 2 (inch), XResolution and YResolution (pixels per metre x 254 / 10000) and
// pointers to the Exif and GPS IFDs built from the record's sub-records. Returns 0, or 2 when
// memory runs out.
ErrorCode WriteExifBlock(const TpelImageInfo& info, int32_t xPelsPerMeter, int32_t yPelsPerMeter,
                         std::vector<uint8_t>& body);

// The rational a pixels-per-metre value is written as: numerator for denominator 10000.
uint32_t DotsPerInchTimes10000(int32_t pelsPerMeter);

}  // namespace pelmora

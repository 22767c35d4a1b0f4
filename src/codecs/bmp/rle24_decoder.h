// Decoder of OS/2 2.x run-length data of 24-bit pixels (compression 4 of an OS/2 2.x header):
// the RLE8 commands with 3-byte pixels (blue, green, red).
#pragma once

#include <cstdint>
#include <span>

#include "base/error_codes.h"
#include "platform/dib.h"

namespace pelmora {

// Decodes into a 24-bit DIB (zeroed first) from its first stored row (the bottom of the
// picture). Returns 0, or 16 when a command runs past the data.
ErrorCode DecodeRle24(std::span<const uint8_t> data, Dib& dib);

}  // namespace pelmora

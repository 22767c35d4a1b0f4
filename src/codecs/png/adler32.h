// Adler-32 of RFC 1950 over the uncompressed data of a zlib stream: s1 in the low half, s2 in
// the high half, starting at 1.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pelmora::png {

uint32_t Adler32Update(uint32_t adler, const uint8_t* data, size_t size);

}  // namespace pelmora::png

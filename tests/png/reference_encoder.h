// The oracle of the PNG encoder: a plain transcription of the writer's row filtering and of the
// deflate encoder, with the node lists, the 512-entry lookahead ring, the full chain walk and
// the merging scan of T.81 Annex K exactly as they are stated, and nothing made faster. The
// product's engine must produce the same bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dib.h"

namespace pelmora::test {

// The filtered row stream of a DIB as the PNG writer encodes it: for every row from the top,
// the chosen filter type and the filtered bytes.
std::vector<uint8_t> ReferenceFilteredStream(const Dib& dib);

// The IDAT payloads (8192 bytes each, the last shorter) of the zlib stream of `data`.
std::vector<std::vector<uint8_t>> ReferenceDeflate(const std::vector<uint8_t>& data, int quality);

// BuildOptimal of the described coder over 288 frequencies: the code lengths, or an empty
// vector for status 24 (no symbol). Throws on a failed self-check.
std::vector<int> ReferenceCodeLengths(const std::vector<uint32_t>& frequencies, int limit);

}  // namespace pelmora::test

// The deflate encoder of the PNG writer: a zlib stream (RFC 1950) of dynamic-code blocks
// (RFC 1951) made by greedy matching. Its output is defined to the byte, because the sizes it
// gives are the ones the analysis reports.
#pragma once

#include <cstdint>

#include "base/error_codes.h"
#include "codecs/png/deflate_source.h"

namespace pelmora::png {

struct DeflateSettings {
  uint8_t level;        // FLEVEL of the zlib header
  uint16_t chainLimit;  // chain entries examined per position
  uint8_t flg;          // the zlib FLG byte (CMF is always 0x78)
};

// Quality 0-25: level 0, 1 entry; 26-50: level 1, 64; 51-75: level 2, 128; above: level 3,
// 32767 entries.
DeflateSettings SettingsForQuality(int quality);

// Compresses everything the source gives into the sink. Returns 0, 2 when memory runs out, or
// the status of a failed code construction.
ErrorCode DeflateStream(int quality, DeflateSource& source, DeflateSink& sink);

}  // namespace pelmora::png

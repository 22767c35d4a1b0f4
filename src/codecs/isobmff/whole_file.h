// The AVIF and HEIF libraries parse a file from memory: the bytes of the stream from a reader's
// start to its end, read in pieces so that a stream of unknown size works too.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/error_codes.h"
#include "codecs/buffer_stream.h"
#include "codecs/isobmff/isobmff_boxes.h"

namespace pelmora::isobmff {

// Files past this are refused (ecFormatNotSupported) rather than held in memory whole.
inline constexpr int64_t kMaxFileBytes = int64_t{1} << 30;

// The bytes from `start` to the stream's end into `bytes`; the buffer is left after them.
// ecNone, ecFormatNotSupported for a file over kMaxFileBytes, or ecNoMemory.
ErrorCode ReadWholeFile(TpelBufferStream& buffer, int64_t start, std::vector<uint8_t>& bytes);

// The file type box at the buffer's position (read failures cleared), for a reader's header
// check; none when the first bytes are not one.
std::optional<FileTypeBox> ProbeFileType(TpelBufferStream& buffer);

}  // namespace pelmora::isobmff

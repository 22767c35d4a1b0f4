// Reading one external converter's output into the Image 2 slot, through the converter's
// decoder when it has one. With a decoder the pixels come from the decoded file (removed
// afterwards) and the information record keeps the size of the encoded output, the size the
// analysis reports.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/analysis_host.h"
#include "converters/converter_info.h"
#include "imaging/image.h"

namespace pelmora {

// The largest output a converter may write: four times Image 1's raw 24-bit pixel size, plus room
// for headers and metadata (kConverterOutputSlack). A larger one is refused unread.
inline constexpr uint64_t kConverterOutputSlack = uint64_t{1} << 20;
uint64_t LargestConverterOutput(int width, int height);

// Returns the error prefix of a failed read, empty on success:
// - "Decode error: " when the decoder cannot start, times out, ends with a failure status,
//   writes no file, writes one larger than `largestFile` (never read), or one that cannot be
//   read;
// - "Open error: " when the output itself cannot be read (a PNG output whose reader says
//   "unknown format" part-way is still taken).
// On failure image2 is empty.
std::string_view LoadConverterOutput(const TConverterInfo& converter, const std::string& output,
                                     const std::string& workFolder, int quality,
                                     uint64_t largestFile, TpelImage& image2,
                                     std::chrono::milliseconds timeout, AnalysisHost* host);

}  // namespace pelmora

/*
 * Loads one external converter's output into Image 2 and returns an error prefix, or nothing on
 * success. Without a decoder the output file is read directly. With a decoder it is run into a
 * per-quality file in the work folder, and that file is size-checked, read and removed. The
 * image's information record is then pointed back at the encoded output.
 */
#include "analysis/converter_output.h"

#include <cstdlib>

#include "base/error_codes.h"
#include "converters/converter_result.h"
#include "converters/decode_command.h"
#include "platform/file_util.h"
#include "platform/text_case.h"

namespace pelmora {

uint64_t LargestConverterOutput(int width, int height) {
  // Both factors are widened to 64 bits before multiplying, so large sizes cannot overflow int.
  // Example: 100 x 100 gives 30000 raw bytes, x 4 = 120000, plus the 1 MiB slack = 1168576.
  const uint64_t pixels =
      static_cast<uint64_t>(std::abs(width)) * static_cast<uint64_t>(std::abs(height));
  return pixels * 3 * 4 + kConverterOutputSlack;
}

std::string_view LoadConverterOutput(const TConverterInfo& converter, const std::string& output,
                                     const std::string& workFolder, int quality,
                                     uint64_t largestFile, TpelImage& image2,
                                     std::chrono::milliseconds timeout, AnalysisHost* host) {
  if (converter.Decode.empty()) {
    const ErrorCode error = image2.LoadFromFile(output);
    // A PNG read that ends in ecUnknownFormat keeps what was loaded; any other error clears the
    // slot.
    if (error != ecNone &&
        !(AsciiUpper(converter.Extension) == "PNG" && error == ecUnknownFormat)) {
      image2.Clear();
      return kOpenErrorPrefix;
    }
    return {};
  }
  const std::string decoded = DecodedOutputPath(workFolder, quality, converter.Decode);
  // Removing any earlier decoded file first keeps a leftover from being read as this run's result.
  RemoveFile(decoded);
  const ConverterResult run = RunDecoder(converter.Decode, output, decoded, timeout, host);
  // A decoded file larger than largestFile fails here and is never loaded.
  const bool ran = run.status == ConverterRunStatus::Finished && run.exitCode == 0 &&
                   run.outputReady &&
                   FileSizeOf(decoded).value_or(0) <= static_cast<int64_t>(largestFile);
  // A decoded picture is taken whole: a partial read is a failed decode.
  const ErrorCode error = ran ? image2.LoadFromFile(decoded) : ecNotOpen;
  // Removed whether or not it was read.
  RemoveFile(decoded);
  if (!ran || error != ecNone || image2.IsEmpty()) {
    image2.Clear();
    return kDecodeErrorPrefix;
  }
  // The pixels are the decoded file's, but the record names the encoded output and its size; an
  // unreadable size becomes 0.
  TpelImageInfo info = image2.ImageInfo();
  info.FileName = output;
  info.FileSize = static_cast<uint64_t>(FileSizeOf(output).value_or(0));
  image2.ImageInfo() = info;
  return {};
}

}  // namespace pelmora

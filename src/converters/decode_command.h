// Reading a converter's output back through a decoder: for formats Pelmora has no reader for
// (WebP, AVIF, JPEG XL), the converter record names a decode command line whose first word is
// the program and in which "<OutputFile>" stands for the encoded file and "<DecodedFile>" for
// the PNG or PPM file to write. It is split and substituted like a converter template (no
// shell; the first occurrence of each placeholder, letter case ignored) and run the same way:
// time limit, process group, Stop.
#pragma once

#include <string>
#include <string_view>

#include "base/analysis_host.h"
#include "converters/command_template.h"
#include "converters/converter_result.h"
#include "converters/converter_runner.h"

namespace pelmora {

inline constexpr std::string_view kDecodeErrorPrefix = "Decode error: ";

// The decoder's program: the first word of the template (empty when there is none or the
// template cannot be split).
std::string DecodeProgram(std::string_view decode);

// The argument vector: the words of the template with the two placeholders replaced (paths
// through PathAsArgument). An error for an empty or unsplittable template.
ConverterCommand BuildDecodeCommand(std::string_view decode, std::string_view encodedPath,
                                    std::string_view decodedPath);

// Where the analysis lets a decoder write the result of quality q: the work folder + "Dec" + q
// + ".png" or ".ppm" (DecodedFileExtension).
std::string DecodedOutputPath(const std::string& workFolder, int quality, std::string_view decode);

// Runs the decoder, hidden. A decoder that cannot start, times out, fails or writes nothing is a
// failed decode; the caller reports it with kDecodeErrorPrefix.
ConverterResult RunDecoder(std::string_view decode, const std::string& encodedPath,
                           const std::string& decodedPath, std::chrono::milliseconds timeout,
                           AnalysisHost* host);

}  // namespace pelmora

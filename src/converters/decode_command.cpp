/*
 * Builds and runs the decoder command of a decode template. The template is split like a converter
 * template, its first word is the program, and the first "<OutputFile>" and "<DecodedFile>" in
 * later words take the encoded and decoded paths. RunDecoder reuses RunConverterCommand and checks
 * the decoded file, not the encoded one.
 */
#include "converters/decode_command.h"

#include <array>

#include "converters/converter_info.h"
#include "platform/text_case.h"

namespace pelmora {

std::string DecodeProgram(std::string_view decode) {
  const TemplateWords split = SplitCommandTemplate(decode);
  // An unterminated quote or an empty template gives an empty name.
  if (!split.ok() || split.words.empty()) return {};
  return split.words.front();
}

ConverterCommand BuildDecodeCommand(std::string_view decode, std::string_view encodedPath,
                                    std::string_view decodedPath) {
  ConverterCommand command;
  TemplateWords split = SplitCommandTemplate(decode);
  if (!split.ok()) {
    command.error = split.error;
    return command;
  }
  // A first word written as '' splits into an empty word and is refused here too.
  if (split.words.empty() || split.words.front().empty()) {
    command.error = "no decoder named";
    return command;
  }
  const std::array<std::string_view, 2> placeholders = {kOutputFilePlaceholder,
                                                        kDecodedFilePlaceholder};
  const std::array<std::string, 2> values = {PathAsArgument(encodedPath),
                                             PathAsArgument(decodedPath)};
  // First occurrence of each placeholder in the template's own words (never inside a path that
  // was put in): find both places first, then replace the later one of a shared word first.
  struct Place {
    size_t word = SIZE_MAX;
    size_t offset = 0;
  };
  std::array<Place, 2> places;
  for (size_t p = 0; p < placeholders.size(); ++p) {
    // Word 0 is the program, so placeholders are searched from word 1 on, with letter case
    // ignored.
    for (size_t w = 1; w < split.words.size(); ++w) {
      const size_t at = FindIgnoringCase(split.words[w], placeholders[p]);
      if (at != std::string_view::npos) {
        places[p] = {w, at};
        break;
      }
    }
  }
  // Example: in "<OutputFile>:<DecodedFile>" the decoded placeholder sits at offset 13. Replacing
  // it first keeps the offset 0 of the other valid, while the other order would shift offset 13.
  const bool laterFirst = places[0].word == places[1].word && places[0].offset < places[1].offset;
  for (size_t p : laterFirst ? std::array<size_t, 2>{1, 0} : std::array<size_t, 2>{0, 1}) {
    // A placeholder that was not found is skipped, and the template still runs without it.
    if (places[p].word == SIZE_MAX) continue;
    split.words[places[p].word].replace(places[p].offset, placeholders[p].size(), values[p]);
  }
  command.argv = std::move(split.words);
  return command;
}

std::string DecodedOutputPath(const std::string& workFolder, int quality, std::string_view decode) {
  // Example: "/work/", 70 and a template mentioning ppm give "/work/Dec70.ppm".
  return workFolder + "Dec" + std::to_string(quality) + std::string(DecodedFileExtension(decode));
}

ConverterResult RunDecoder(std::string_view decode, const std::string& encodedPath,
                           const std::string& decodedPath, std::chrono::milliseconds timeout,
                           AnalysisHost* host) {
  ConverterRunOptions options;
  options.timeout = timeout;
  options.hidden = true;
  return RunConverterCommand(BuildDecodeCommand(decode, encodedPath, decodedPath), decodedPath,
                             options, host);
}

}  // namespace pelmora

// pelmora-cli converters: the converter list of the settings file, with each check mark and
// whether its executable (and its decoder, when it has one) is found.
#include <iostream>

#include "analysis/settings.h"
#include "cli/cli_common.h"
#include "cli/cli_host.h"
#include "cli/commands.h"
#include "converters/decode_command.h"
#include "platform/executable_lookup.h"
#include "platform/program_folder.h"

namespace pelmora::cli {

namespace {

// The decoder's program as found on PATH; null without a decode template, false when missing.
std::string DecoderFoundJson(const TConverterInfo& c) {
  // With no decode template there is no decoder to look for, so the member is null; false means a
  // template exists but its program is not on PATH.
  if (c.Decode.empty()) return "null";
  const std::optional<std::string> found = FindExecutable(DecodeProgram(c.Decode));
  return found ? JsonString(*found) : "false";
}

}  // namespace

// Loads the settings file named by SettingsFilePath and prints its converter list, as one JSON
// document or as a table. Each entry looks up the converter's executable, and also the decoder's
// program when a decode template is set. It returns the usage status on bad arguments or any
// positional word, and kExitOk otherwise.
int RunConverters(const std::vector<std::string>& words) {
  Arguments args(words, {}, {"--json"});
  if (!args.ok() || !args.positional().empty()) {
    PrintError(args.ok() ? "converters takes no file names" : args.error());
    std::cerr << "Usage: pelmora-cli converters [--json]\n";
    return kExitUsage;
  }
  CliHost host;
  const std::string path = SettingsFilePath();
  const Settings settings = LoadSettings(path, &host);
  const ConverterList& list = settings.converters;
  if (args.Has("--json")) {
    std::string out = "{\"settings\": " + JsonString(path) + ", \"converters\": [";
    for (size_t i = 0; i < list.Count(); ++i) {
      const TConverterInfo& c = list[i].info;
      const std::optional<std::string> found = FindExecutable(c.FileName);
      // The first entry gets no comma in front and each later one is preceded by ",\n", so the
      // array stays valid JSON.
      out += i ? ",\n  {" : "\n  {";
      out += "\"checked\": " + std::string(list[i].checked ? "true" : "false") +
             ", \"caption\": " + JsonString(list[i].Caption()) +
             ", \"name\": " + JsonString(c.Name) + ", \"extension\": " + JsonString(c.Extension) +
             ", \"fileName\": " + JsonString(c.FileName) +
             ", \"found\": " + (found ? JsonString(*found) : "null") +
             ", \"parameters\": " + JsonString(c.Parameters) +
             ", \"color\": " + std::to_string(c.Color) +
             ", \"input\": " + JsonString(std::string(InputFormWord(c.Input))) +
             ", \"decode\": " + (c.Decode.empty() ? "null" : JsonString(c.Decode)) +
             ", \"decoderFound\": " + DecoderFoundJson(c) + "}";
    }
    // An empty list closes as "]}" straight after the opening bracket; a non-empty one puts the
    // closing bracket on its own line after the last entry.
    out += list.Count() ? "\n]}\n" : "]}\n";
    std::cout << out;
    return kExitOk;
  }
  std::vector<std::vector<std::string>> table = {
      {"Use", "Converter", "Executable", "Found", "Parameters", "Input", "Decode"}};
  for (size_t i = 0; i < list.Count(); ++i) {
    const TConverterInfo& c = list[i].info;
    const std::optional<std::string> found = FindExecutable(c.FileName);
    // The Found column holds the path found or "not found". Decode shows "-" without a template,
    // the template itself when its program is found, and otherwise the template followed by " (not
    // found)".
    table.push_back({list[i].checked ? "[x]" : "[ ]", list[i].Caption(), c.FileName,
                     found ? *found : "not found", c.Parameters,
                     std::string(InputFormWord(c.Input)),
                     c.Decode.empty()                          ? "-"
                     : FindExecutable(DecodeProgram(c.Decode)) ? c.Decode
                                                               : c.Decode + " (not found)"});
  }
  // The settings path is printed above the table so the reader knows which file the list came
  // from.
  std::cout << "Settings: " << path << '\n' << FormatTable(table, {});
  return kExitOk;
}

}  // namespace pelmora::cli

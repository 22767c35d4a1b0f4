// pelmora-cli converters: the converter list of the settings file, with each check mark and
// whether its executable is found.
#include <iostream>

#include "analysis/settings.h"
#include "cli/cli_common.h"
#include "cli/cli_host.h"
#include "cli/commands.h"
#include "platform/executable_lookup.h"
#include "platform/program_folder.h"

namespace pelmora::cli {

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
      out += i ? ",\n  {" : "\n  {";
      out += "\"checked\": " + std::string(list[i].checked ? "true" : "false") +
             ", \"caption\": " + JsonString(list[i].Caption()) +
             ", \"name\": " + JsonString(c.Name) + ", \"extension\": " + JsonString(c.Extension) +
             ", \"fileName\": " + JsonString(c.FileName) +
             ", \"found\": " + (found ? JsonString(*found) : "null") +
             ", \"parameters\": " + JsonString(c.Parameters) +
             ", \"color\": " + std::to_string(c.Color) + "}";
    }
    out += list.Count() ? "\n]}\n" : "]}\n";
    std::cout << out;
    return kExitOk;
  }
  std::vector<std::vector<std::string>> table = {
      {"Use", "Converter", "Executable", "Found", "Parameters"}};
  for (size_t i = 0; i < list.Count(); ++i) {
    const TConverterInfo& c = list[i].info;
    const std::optional<std::string> found = FindExecutable(c.FileName);
    table.push_back({list[i].checked ? "[x]" : "[ ]", list[i].Caption(), c.FileName,
                     found ? *found : "not found", c.Parameters});
  }
  std::cout << "Settings: " << path << '\n' << FormatTable(table, {});
  return kExitOk;
}

}  // namespace pelmora::cli

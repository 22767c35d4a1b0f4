#include <iostream>

#include "analysis/information_row.h"
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "base/error_codes.h"
#include "codecs/format_names.h"
#include "imaging/image.h"

namespace pelmora::cli {

int RunInfo(const std::vector<std::string>& words) {
  Arguments args(words, {}, {"--json"});
  if (!args.ok() || args.positional().empty()) {
    PrintError(args.ok() ? "info needs at least one file" : args.error());
    std::cerr << "Usage: pelmora-cli info FILE... [--json]\n";
    return kExitUsage;
  }
  const bool json = args.Has("--json");
  int status = kExitOk;
  std::vector<std::vector<std::string>> table = {
      {"FileName", "Size,KB", "X", "Y", "Bit", "Used", "CRC32"}};
  std::string jsonOut = "[";
  bool first = true;
  for (const std::string& path : args.positional()) {
    TpelImage image;
    const ErrorCode error = image.LoadFromFile(path);
    if (image.IsEmpty()) {
      PrintError("cannot read \"" + path + "\": " + std::string(ErrorText(error)));
      status = kExitFailed;
      continue;
    }
    const InformationRow row = MakeInformationRow(image, path);
    if (!row.crc32) {
      PrintError("cannot read \"" + path + "\" to compute its CRC-32");
      status = kExitFailed;
    }
    if (json) {
      jsonOut += first ? "\n  {" : ",\n  {";
      first = false;
      jsonOut += JsonPathMembers("file", path) + ", \"sizeKB\": " + row.sizeKB +
                 ", \"width\": " + std::to_string(row.width) +
                 ", \"height\": " + std::to_string(row.height) +
                 ", \"bits\": " + std::to_string(row.bitCount) +
                 ", \"colorsUsed\": " + std::to_string(row.colorsUsed) +
                 ", \"crc32\": " + (row.crc32 ? JsonString(row.crc32Text) : "null") +
                 ", \"format\": " + JsonString(FormatName(image.ImageInfo().FileFormat)) + "}";
    } else {
      table.push_back({row.fileName, row.sizeKB, std::to_string(row.width),
                       std::to_string(row.height), std::to_string(row.bitCount),
                       std::to_string(row.colorsUsed), row.crc32Text});
    }
  }
  if (json) {
    std::cout << jsonOut << (first ? "]\n" : "\n]\n");
  } else if (table.size() > 1) {
    std::cout << FormatTable(table, {false, true, true, true, true, true, true});
  }
  return status;
}

}  // namespace pelmora::cli

#include <iostream>

#include "analysis/information_row.h"
#include "base/error_codes.h"
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "codecs/format_names.h"
#include "imaging/image.h"

namespace pelmora::cli {

namespace {

std::string Describe(const TpelImageInfo::StoredImage& stored) {
  return std::to_string(stored.width) + "x" + std::to_string(stored.height) + " " +
         std::to_string(stored.bitCount) + "-bit";
}

// "smile.ico holds 2 images: 32x32 4-bit (shown), 16x16 4-bit"; nothing for other files.
std::string StoredImagesLine(const std::string& fileName, const TpelImageInfo& info) {
  if (info.StoredImages.empty()) return "";
  std::string line = fileName + " holds " + std::to_string(info.StoredImages.size()) +
                     (info.StoredImages.size() == 1 ? " image: " : " images: ");
  for (size_t i = 0; i < info.StoredImages.size(); ++i) {
    if (i) line += ", ";
    line += Describe(info.StoredImages[i]);
    if (static_cast<int>(i) == info.ReadImageIndex) line += " (shown)";
  }
  return line + "\n";
}

std::string StoredImagesJson(const TpelImageInfo& info) {
  if (info.StoredImages.empty()) return "";
  std::string out = ", \"images\": [";
  for (size_t i = 0; i < info.StoredImages.size(); ++i) {
    const TpelImageInfo::StoredImage& s = info.StoredImages[i];
    out += i ? ", {" : "{";
    out += "\"width\": " + std::to_string(s.width);
    out += ", \"height\": " + std::to_string(s.height);
    out += ", \"bits\": " + std::to_string(s.bitCount);
    out += ", \"shown\": ";
    out += static_cast<int>(i) == info.ReadImageIndex ? "true}" : "false}";
  }
  return out + "]";
}

}  // namespace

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
  // Files of several images (icons) list them below the table.
  std::string storedLines;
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
                 ", \"format\": " + JsonString(FormatName(image.ImageInfo().FileFormat)) +
                 StoredImagesJson(image.ImageInfo()) + "}";
    } else {
      table.push_back({row.fileName, row.sizeKB, std::to_string(row.width),
                       std::to_string(row.height), std::to_string(row.bitCount),
                       std::to_string(row.colorsUsed), row.crc32Text});
      storedLines += StoredImagesLine(row.fileName, image.ImageInfo());
    }
  }
  if (json) {
    std::cout << jsonOut << (first ? "]\n" : "\n]\n");
  } else if (table.size() > 1) {
    std::cout << FormatTable(table, {false, true, true, true, true, true, true}) << storedLines;
  }
  return status;
}

}  // namespace pelmora::cli

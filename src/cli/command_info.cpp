/*
 * Implements the info command by loading each named file as a picture, turning it into an
 * information row, and reporting it either as a table row or as one element of a JSON array. Width
 * and height are reported as the file stores them, undoing the swap an upright turn made on
 * loading. Files that hold several images also list each stored image and mark the one that was
 * read. A file that cannot be loaded, or whose CRC-32 cannot be computed, sets the failed status,
 * and the remaining files are still reported.
 */
#include <iostream>
#include <utility>

#include "analysis/information_row.h"
#include "base/error_codes.h"
#include "base/exif_orientation.h"
#include "cli/analysis_options.h"
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "codecs/format_names.h"
#include "codecs/read_error_text.h"
#include "imaging/image.h"

namespace pelmora::cli {

namespace {

// One stored image as "WxH N-bit": width 32, height 32 and 4 bits give "32x32 4-bit".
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
    // The index is compared as an int, so the image actually loaded is marked; a negative
    // ReadImageIndex marks none.
    if (static_cast<int>(i) == info.ReadImageIndex) line += " (shown)";
  }
  return line + "\n";
}

// The result is appended inside a file's JSON object, hence the leading comma; single-image files
// get an empty string, so their object has no "images" member.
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

// Width and height as the file stores them: the image was turned upright on loading, and the
// table reports the file.
std::pair<int, int> StoredSize(const InformationRow& row, const TpelImageInfo& info) {
  // Width and height are exchanged only when loading turned the picture upright and the stored
  // orientation swaps axes. For example, a file stored as 640x480 with a quarter-turn orientation
  // loads as 480x640 and is reported back as 640x480.
  const bool turned =
      info.Orientation == kOrientationUpright && OrientationSwapsAxes(info.StoredOrientation);
  return turned ? std::pair{row.height, row.width} : std::pair{row.width, row.height};
}

}  // namespace

int RunInfo(const std::vector<std::string>& words) {
  Arguments args(words, {"--max-pixels"}, {"--json"});
  constexpr const char* kUsage = "Usage: pelmora-cli info FILE... [--json] [--max-pixels N]\n";
  if (!args.ok() || args.positional().empty()) {
    PrintError(args.ok() ? "info needs at least one file" : args.error());
    std::cerr << kUsage;
    return kExitUsage;
  }
  // A bad --max-pixels value ends the command with the usage status before any file is read.
  if (!ApplyPictureLimit(args, kUsage)) return kExitUsage;
  const bool json = args.Has("--json");
  int status = kExitOk;
  std::vector<std::vector<std::string>> table = {
      {"FileName", "Size,KB", "X", "Y", "Bit", "Used", "CRC32", "Orientation"}};
  std::string jsonOut = "[";
  bool first = true;
  // Files of several images (icons) list them below the table.
  std::string storedLines;
  for (const std::string& path : args.positional()) {
    TpelImage image;
    const ErrorCode error = image.LoadFromFile(path);
    // The test is on the empty picture rather than on the error code, so a load that reports an
    // error but still yields a picture is listed.
    if (image.IsEmpty()) {
      PrintError("cannot read \"" + path + "\": " + ReadErrorText(error, ImageFileManager()));
      status = kExitFailed;
      continue;
    }
    const InformationRow row = MakeInformationRow(image, path);
    const auto [storedWidth, storedHeight] = StoredSize(row, image.ImageInfo());
    const std::string orientation = std::to_string(image.ImageInfo().StoredOrientation);
    // A missing CRC is reported, but the file's row is still written, with "null" for the CRC in
    // JSON.
    if (!row.crc32) {
      PrintError("cannot read \"" + path + "\" to compute its CRC-32");
      status = kExitFailed;
    }
    if (json) {
      jsonOut += first ? "\n  {" : ",\n  {";
      first = false;
      jsonOut += JsonPathMembers("file", path) + ", \"sizeKB\": " + row.sizeKB +
                 ", \"width\": " + std::to_string(storedWidth) +
                 ", \"height\": " + std::to_string(storedHeight) +
                 ", \"bits\": " + std::to_string(row.bitCount) +
                 ", \"colorsUsed\": " + std::to_string(row.colorsUsed) +
                 ", \"crc32\": " + (row.crc32 ? JsonString(row.crc32Text) : "null") +
                 ", \"format\": " + JsonString(FormatName(image.ImageInfo().FileFormat)) +
                 ", \"orientation\": " + orientation + StoredImagesJson(image.ImageInfo()) + "}";
    } else {
      table.push_back({row.fileName, row.sizeKB, std::to_string(storedWidth),
                       std::to_string(storedHeight), std::to_string(row.bitCount),
                       std::to_string(row.colorsUsed), row.crc32Text, orientation});
      storedLines += StoredImagesLine(row.fileName, image.ImageInfo());
    }
  }
  if (json) {
    // If first is still true, no file entered the array, and it closes as "[]" on one line.
    std::cout << jsonOut << (first ? "]\n" : "\n]\n");
  } else if (table.size() > 1) {
    // There is one flag per column, and it is false only for the file-name column.
    std::cout << FormatTable(table, {false, true, true, true, true, true, true, true})
              << storedLines;
  }
  return status;
}

}  // namespace pelmora::cli

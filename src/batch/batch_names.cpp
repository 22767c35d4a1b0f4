/*
 * Derives batch output names from input names, and marks which inputs must take the renamed form
 * because an earlier input shares their stem.
 */
#include "batch/batch_names.h"

#include <unordered_map>

#include "platform/file_util.h"

namespace pelmora {

std::string_view BatchStem(std::string_view fileName) {
  return fileName.substr(0, fileName.size() - ExtractFileExt(fileName).size());
}

std::vector<std::string> EarlierSameStem(const std::vector<std::string>& fileNames) {
  std::vector<std::string> earlier(fileNames.size());
  std::unordered_map<std::string_view, size_t> first;
  for (size_t i = 0; i < fileNames.size(); ++i) {
    // emplace keeps the first index for a stem: ["a.png", "a.jpg", "a.gif"] gives ["", "a.png",
    // "a.png"].
    const auto [at, added] = first.emplace(BatchStem(fileNames[i]), i);
    if (!added) earlier[i] = fileNames[at->second];
  }
  return earlier;
}

std::string BatchOutputName(std::string_view fileName, std::string_view extension, bool renamed) {
  const std::string_view stem = BatchStem(fileName);
  std::string name(stem);
  if (renamed) {
    const std::string_view ext = ExtractFileExt(fileName);
    // A renamed input without an extension still gets the dash: "readme" with ".png" gives
    // "readme-.png".
    name += "-" + std::string(ext.empty() ? ext : ext.substr(1));
  }
  return name + std::string(extension);
}

}  // namespace pelmora

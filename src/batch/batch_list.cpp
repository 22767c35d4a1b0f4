/*
 * Lists and orders the input folder for a batch and checks both folders on refresh.
 * RefreshBatchList checks the input folder and warns on equal folders. It then lists through
 * ListBatchFolder, which filters names with PassesBatchFilter, stats the survivors and sorts them
 * with BatchRowBefore. Finally it asks about the output folder.
 */
#include "batch/batch_list.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "analysis/information_row.h"
#include "base/user_messages.h"
#include "platform/file_util.h"
#include "platform/text_case.h"

namespace pelmora {

bool PassesBatchFilter(std::string_view fileName, int filterIndex) {
  // Letter case of the extension is folded, so "A.JPG" passes filter 0.
  const std::string ext = AsciiLower(ExtractFileExt(fileName));
  switch (filterIndex) {
    case 0:
      return std::find(kBatchImageExtensions.begin(), kBatchImageExtensions.end(), ext) !=
             kBatchImageExtensions.end();
    case 1: return ext == ".bmp";
    default: return true;
  }
}

bool BatchRowBefore(const BatchListRow& a, const BatchListRow& b) {
  const std::string la = AsciiLower(a.fileName);
  const std::string lb = AsciiLower(b.fileName);
  if (la != lb) return la < lb;
  // Same letters: lower case first ('a' < 'A'), which is the reverse of the byte order.
  if (a.fileName != b.fileName) return a.fileName > b.fileName;
  return false;
}

std::string BatchFilePath(const std::string& folder, std::string_view fileName) {
  return WithTrailingSlash(folder) + std::string(fileName);
}

std::vector<BatchListRow> ListBatchFolder(const std::string& folder, int filterIndex,
                                          std::vector<std::string>* skipped) {
  std::vector<BatchListRow> rows;
  std::vector<BatchListRow> left;
  // closedir runs on every return.
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return rows;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const bool passes = PassesBatchFilter(name, filterIndex);
    // Without a skipped list, names the filter rejects are dropped before any stat call.
    if (!passes && !skipped) continue;
    struct stat st;
    // stat follows links, so a link to a regular file is listed and a dangling one is not.
    if (::stat(BatchFilePath(folder, name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (!passes) {
      // Left-out files need only their names, sorted in the same order as the rows.
      left.push_back({name, 0, {}});
      continue;
    }
    BatchListRow row;
    row.fileName = name;
    row.size = static_cast<int64_t>(st.st_size);
    row.sizeKB = FormatSizeKB(static_cast<uint64_t>(row.size));
    rows.push_back(std::move(row));
  }
  std::sort(rows.begin(), rows.end(), BatchRowBefore);
  if (skipped) {
    std::sort(left.begin(), left.end(), BatchRowBefore);
    skipped->clear();
    for (BatchListRow& row : left) skipped->push_back(std::move(row.fileName));
  }
  return rows;
}

bool SameBatchFolder(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (!a.empty() && !b.empty() && ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  // When either folder text is empty or names nothing, only the texts are compared, so "pics" and
  // "pics/" still match.
  return WithTrailingSlash(a) == WithTrailingSlash(b);
}

bool EnsureBatchOutputFolder(const std::string& outputFolder, AnalysisHost& host) {
  if (DirectoryExists(outputFolder)) return true;
  if (!host.AskYesNo("Output folder " + Quoted(outputFolder) + " is not exists." + " Create it?"))
    return false;
  if (!CreateFolder(outputFolder)) {
    host.ShowMessage("Could not create folder " + Quoted(outputFolder) + "!");
    return false;
  }
  return true;
}

BatchRefreshResult RefreshBatchList(const std::string& inputFolder, const std::string& outputFolder,
                                    int filterIndex, AnalysisHost& host) {
  BatchRefreshResult result;
  if (!DirectoryExists(inputFolder)) {
    host.ShowMessage("Input folder " + Quoted(inputFolder) + " is not exists.");
    return result;
  }
  if (SameBatchFolder(inputFolder, outputFolder))
    host.ShowMessage(
        "Attention! Input and output folders is equal!\n"
        "In this case original files will be replaced by optimized files.");
  // The warning does not stop the refresh, and the output folder is checked after listing, so
  // declining its creation still leaves the list shown.
  result.listed = true;
  result.rows = ListBatchFolder(inputFolder, filterIndex, &result.skipped);
  result.outputFolderExists = EnsureBatchOutputFolder(outputFolder, host);
  return result;
}

}  // namespace pelmora

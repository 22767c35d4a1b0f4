// The batch file list: which files of the input folder the batch run works on, in the order it
// works on them, with their size cell; and the checks of the input and output folders that come
// with every refresh.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/analysis_host.h"

namespace pelmora {

// The extensions of the filter "All images" (lower case, with the dot): the program's own
// formats, then those read through their libraries.
inline constexpr std::array<std::string_view, 29> kBatchImageExtensions = {
    ".cri",  ".gif", ".jpg", ".jpeg", ".pbm",  ".pgm", ".png",  ".ppm",  ".bw",  ".rgb",
    ".rgba", ".sgi", ".tif", ".tiff", ".tga",  ".vda", ".icb",  ".vst",  ".bmp", ".rle",
    ".dib",  ".ico", ".pcx", ".webp", ".avif", ".jxl", ".heic", ".heif", ".hif"};

// Filter index 0 "All images": one of those extensions (letter case ignored); 1 "BMP images":
// ".bmp" only; anything else ("All files", no selection): every name passes.
bool PassesBatchFilter(std::string_view fileName, int filterIndex);

struct BatchListRow {
  std::string fileName;  // without folder: the list caption
  int64_t size = 0;      // bytes
  std::string sizeKB;    // "Size,KB": round(size x 100 / 1024) / 100, "0.00"
};

// The list order: names compared without regard to letter case, then lower case before upper
// case, then byte by byte (a total order, so equal-looking names keep a fixed place).
bool BatchRowBefore(const BatchListRow& a, const BatchListRow& b);

// The regular files of folder (hidden ones too; links followed) that pass the filter, sorted.
// Folders, devices, pipes and entries that vanish or cannot be examined are not listed (a pipe
// would block the reader that opens it). `skipped`, when given, receives the names of the
// regular files the filter left out, in the same order.
std::vector<BatchListRow> ListBatchFolder(const std::string& folder, int filterIndex,
                                          std::vector<std::string>* skipped = nullptr);

// Whether the two folder texts name the same folder: the same directory on disk when both
// exist (so "pics", "pics/" and "./pics" are one folder, and on a case-insensitive volume
// "Pics" and "pics" too), else the same text apart from trailing '/'.
bool SameBatchFolder(const std::string& a, const std::string& b);

// input folder + "/" + name.
std::string BatchFilePath(const std::string& folder, std::string_view fileName);

// The output folder must exist for a run: when it does not, asks "Output folder "<folder>" is
// not exists. Create it?" and on Yes makes it (one level), showing "Could not create folder
// "<folder>"!" when that fails. True when the folder exists afterwards.
bool EnsureBatchOutputFolder(const std::string& outputFolder, AnalysisHost& host);

struct BatchRefreshResult {
  // False when the input folder does not exist ("Input folder "<folder>" is not exists."): the
  // list is left as it was and the counters are not reset.
  bool listed = false;
  std::vector<BatchListRow> rows;
  std::vector<std::string> skipped;  // regular files the filter left out
  bool outputFolderExists = false;
};

// The "Refresh" command: checks the input folder, warns when the folders are the same
// ("Attention! Input and output folders is equal!" + line break + "In this case original files
// will be replaced by optimized files."), lists the input folder, then checks the output folder
// (EnsureBatchOutputFolder). On `listed` the host empties its list, shows `rows` and resets the
// counters.
BatchRefreshResult RefreshBatchList(const std::string& inputFolder, const std::string& outputFolder,
                                    int filterIndex, AnalysisHost& host);

}  // namespace pelmora

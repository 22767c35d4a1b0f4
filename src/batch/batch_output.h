// Putting one file's result into the batch output folder without ever losing an input. The new
// bytes go to a temporary file beside the target and are renamed onto it; only then is the
// input removed (equal folders, a result with another name). A failed write leaves the input
// and any old target as they were.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "batch/batch_file_identity.h"

namespace pelmora {

// Writes bytes to a temporary file beside path and renames it onto path; false (errno set) when
// any step fails. The default is ReplaceFileContents; tests put in writers that fail.
using BatchFileWriter = std::function<bool(const std::string& path, std::string_view bytes)>;
BatchFileWriter DefaultBatchFileWriter();

struct BatchOutputRequest {
  std::string target;       // output folder + "/" + the name (extension of the result)
  std::string inputPath;    // the file that was analysed
  bool sameFolder = false;  // input and output folder are one folder
  // Where the bytes come from: the best result's bytes, else the file at sourcePath (the best
  // file, moved; or the input, copied).
  std::string_view bytes;
  std::string sourcePath;
  bool moveSource = false;  // the best file is removed once the target holds its bytes
};

struct BatchOutputResult {
  bool written = false;
  std::string detail;  // why not, for the row's error cell
  // What the target holds once written.
  BatchFileIdentity placed;
};

// With equal folders a target that is another existing file (for example 'a.jpg' when 'a.bmp'
// gives a JPEG and 'a.jpg' is there) is not overwritten: that file may be an input too.
BatchOutputResult PlaceBatchOutput(const BatchOutputRequest& request,
                                   const BatchFileWriter& writer);

}  // namespace pelmora

// Putting one file's result into the batch output folder without ever losing an input. The new
// bytes go to a temporary file beside the target and are renamed onto it; only then is the
// input removed (equal folders, a result with another name). A failed write leaves the input
// and any old target as they were. A symbolic link at the target is replaced, never written
// through, and a file this run has written is never replaced by another input's result.
#pragma once

#include <sys/types.h>

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "batch/batch_file_identity.h"

namespace pelmora {

// Writes bytes to a temporary file beside path and renames it onto path; false (errno set) when
// any step fails. The default is ReplaceFileContents, replacing a link at path rather than
// following it; tests put in writers that fail.
using BatchFileWriter = std::function<bool(const std::string& path, std::string_view bytes)>;
BatchFileWriter DefaultBatchFileWriter();

// The files a run has put in place (by device and inode, so that another spelling of a name, on a
// volume that ignores letter case, is the same file).
class BatchWrittenFiles {
 public:
  void Add(const std::string& path);
  bool Holds(const std::string& path) const;
  void Clear() { files_.clear(); }

 private:
  std::set<std::pair<dev_t, ino_t>> files_;
};

struct BatchOutputRequest {
  std::string target;  // output folder + "/" + the name (extension of the result)
  // Where the result goes instead (batch_names.h's renamed form): always when `sameStemAs` (an
  // earlier input of the list with the same stem) is set, unless the target is the input itself
  // in equal folders; and in equal folders when the target is another file of the folder.
  std::string renamedTarget;
  std::string sameStemAs;
  std::string inputPath;    // the file that was analysed
  bool sameFolder = false;  // input and output folder are one folder
  // Where the bytes come from: the best result's bytes, else the file at sourcePath (the best
  // file, moved; or the input, copied).
  std::string_view bytes;
  std::string sourcePath;
  bool moveSource = false;  // the best file is removed once the target holds its bytes
  // What the run has written so far; the target is added once written. May be null.
  BatchWrittenFiles* written = nullptr;
};

struct BatchOutputResult {
  bool written = false;
  std::string detail;   // why not, for the row's error cell
  std::string target;   // where the result went (or would have gone)
  std::string renamed;  // why it went to renamedTarget; empty when it did not
  // What the target holds once written.
  BatchFileIdentity placed;
};

// With equal folders a target that is another existing file (for example 'a.jpg' when 'a.bmp'
// gives a JPEG and 'a.jpg' is there) is not overwritten: that file may be an input too; the
// result goes to the renamed target, unless that is another file too. A target this run has
// written is refused.
BatchOutputResult PlaceBatchOutput(const BatchOutputRequest& request,
                                   const BatchFileWriter& writer);

}  // namespace pelmora

/*
 * Decides where one file's result goes and places it there, keeping the input until the result is
 * in place. PlaceBatchOutput first picks the target or its renamed form. It then refuses targets
 * the run already wrote and, in equal folders, other files of the folder. Next it loads the bytes
 * when they come from a file and writes them through the given writer. Only after a successful
 * write does it record the target and remove the moved source and, in equal folders, the input.
 */
#include "batch/batch_output.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "base/user_messages.h"
#include "platform/file_util.h"
#include "platform/process_runner.h"

namespace pelmora {

namespace {

// The same entry of a folder (also through another spelling of the path); a link is its own
// entry, not the file it leads to.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  // When either path cannot be examined, the texts are compared instead.
  if (::lstat(a.c_str(), &sa) != 0 || ::lstat(b.c_str(), &sb) != 0) return a == b;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Anything at path, a link too (even one that leads nowhere).
bool EntryExists(const std::string& path) {
  struct stat st;
  // A directory at path does not count as an entry.
  return ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string Failure(const std::string& what, const std::string& path, int error) {
  // An error of 0 adds no system text.
  return what + " " + Quoted(path) + (error != 0 ? ": " + SystemErrorText(error) : "");
}

}  // namespace

void BatchWrittenFiles::Add(const std::string& path) {
  struct stat st;
  // A path that cannot be examined is not recorded.
  if (::lstat(path.c_str(), &st) == 0) files_.insert({st.st_dev, st.st_ino});
}

bool BatchWrittenFiles::Holds(const std::string& path) const {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && files_.count({st.st_dev, st.st_ino}) > 0;
}

BatchFileWriter DefaultBatchFileWriter() {
  return [](const std::string& path, std::string_view bytes) {
    return ReplaceFileContents(path, bytes, TargetLink::Replace);
  };
}

BatchOutputResult PlaceBatchOutput(const BatchOutputRequest& request,
                                   const BatchFileWriter& writer) {
  BatchOutputResult result;
  result.target = request.target;
  bool replacesInput = SameFile(request.target, request.inputPath);
  const bool writtenByRun = request.written && request.written->Holds(request.target);
  if (!request.renamedTarget.empty()) {
    if (!request.sameStemAs.empty() && !(request.sameFolder && replacesInput)) {
      result.renamed = request.sameStemAs + " comes first with the same name before the extension";
    } else if (request.sameFolder && !replacesInput && !writtenByRun &&
               EntryExists(request.target)) {
      result.renamed =
          std::string(ExtractFileName(request.target)) + " is another file of the folder";
    }
    if (!result.renamed.empty()) {
      result.target = request.renamedTarget;
      // Recomputed, so that a renamed target that is the input itself is replaced rather than
      // refused by the check below.
      replacesInput = SameFile(result.target, request.inputPath);
    }
  }
  const std::string& target = result.target;
  // Checked again on the final target, which may be the renamed one.
  if (request.written && request.written->Holds(target)) {
    result.detail =
        "not written: " + Quoted(target) + " holds the result of another file of this batch";
    return result;
  }
  if (request.sameFolder && !replacesInput && EntryExists(target)) {
    result.detail = "not written: " + Quoted(target) + " is another file of the folder";
    return result;
  }

  std::optional<std::string> loaded;
  std::string_view bytes = request.bytes;
  if (!request.sourcePath.empty()) {
    loaded = ReadWholeFile(request.sourcePath);
    if (!loaded) {
      result.detail = Failure("cannot read", request.sourcePath, errno);
      return result;
    }
    bytes = *loaded;
  }
  // Cleared first, so a writer that fails without setting errno gives a detail without system
  // text.
  errno = 0;
  if (!writer(target, bytes)) {
    result.detail = Failure("cannot write", target, errno);
    return result;
  }
  result.written = true;
  // Identified from the bytes written rather than by reading the target back.
  result.placed = IdentifyBatchBytes(bytes);
  if (request.written) request.written->Add(target);
  if (request.moveSource) RemoveFile(request.sourcePath);
  // The input is removed only once the target holds the result, and not when the target is the
  // input itself.
  if (request.sameFolder && !replacesInput && !RemoveFile(request.inputPath))
    result.detail = "written, but the input " + Quoted(request.inputPath) + " could not be removed";
  return result;
}

}  // namespace pelmora

#include "batch/batch_output.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "base/user_messages.h"
#include "platform/file_util.h"
#include "platform/process_runner.h"

namespace pelmora {

namespace {

// Same file on disk (also through another spelling of the path).
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return a == b;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

BatchOutputResult Failure(const std::string& what, const std::string& path, int error) {
  return {false, what + " " + Quoted(path) + (error != 0 ? ": " + SystemErrorText(error) : ""), {}};
}

}  // namespace

BatchFileWriter DefaultBatchFileWriter() {
  return [](const std::string& path, std::string_view bytes) {
    return ReplaceFileContents(path, bytes);
  };
}

BatchOutputResult PlaceBatchOutput(const BatchOutputRequest& request,
                                   const BatchFileWriter& writer) {
  const bool replacesInput = SameFile(request.target, request.inputPath);
  if (request.sameFolder && !replacesInput && FileExists(request.target))
    return {false, "not written: " + Quoted(request.target) + " is another file of the folder", {}};

  std::optional<std::string> loaded;
  std::string_view bytes = request.bytes;
  if (!request.sourcePath.empty()) {
    loaded = ReadWholeFile(request.sourcePath);
    if (!loaded) return Failure("cannot read", request.sourcePath, errno);
    bytes = *loaded;
  }
  errno = 0;
  if (!writer(request.target, bytes)) return Failure("cannot write", request.target, errno);
  const BatchFileIdentity placed = IdentifyBatchBytes(bytes);
  if (request.moveSource) RemoveFile(request.sourcePath);
  if (request.sameFolder && !replacesInput && !RemoveFile(request.inputPath))
    return {true, "written, but the input " + Quoted(request.inputPath) + " could not be removed",
            placed};
  return {true, {}, placed};
}

}  // namespace pelmora

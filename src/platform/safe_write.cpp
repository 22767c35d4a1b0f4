#include "platform/safe_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/exit_cleanup.h"
#include "platform/file_util.h"
#include "platform/work_folder.h"

namespace pelmora {

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The data reaches the disk before the name does, so a crash cannot leave an empty target.
void SyncFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A link is followed to the file it names, so that the link stays a link.
std::string ResolvedTarget(const std::string& target) {
  struct stat link;
  if (::lstat(target.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return target;
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(target.c_str(), nullptr),
                                                         &std::free);
  // A dangling link is replaced like any other name.
  return real ? std::string(real.get()) : target;
}

constexpr const char* kScratchPrefix = ".pelmora-";

}  // namespace

void RemoveAbandonedScratchFolders(const std::string& folder) {
  RemoveAbandonedFolders(folder, kScratchPrefix);
}

bool WriteFileSafely(const std::string& requested,
                     const std::function<bool(const std::string& scratchPath)>& produce,
                     TargetLink link) {
  const std::string target = link == TargetLink::Follow ? ResolvedTarget(requested) : requested;
  const std::string name(ExtractFileName(target));
  if (name.empty()) {
    errno = EISDIR;
    return false;
  }
  std::string pattern =
      WithTrailingSlash(FolderOf(target)) + kScratchPrefix + std::to_string(::getpid()) + "-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) return false;
  const std::string scratchFolder(buffer.data());
  const FolderCleanupMark mark(scratchFolder);
  const std::string scratch = scratchFolder + "/" + name;

  bool done = produce(scratch);
  int error = errno;
  if (done && !RegularFileExists(scratch)) {
    done = false;
    error = ENOENT;
  }
  if (done) {
    // lstat: a link that is replaced has no permissions of its own to hand on.
    struct stat old;
    if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
      ::chmod(scratch.c_str(), old.st_mode & 07777);
    SyncFile(scratch);
    done = ::rename(scratch.c_str(), target.c_str()) == 0;
    error = errno;
  }
  RemoveFolderTree(scratchFolder.c_str());
  errno = error;
  return done;
}

}  // namespace pelmora

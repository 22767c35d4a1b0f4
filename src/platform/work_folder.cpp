/*
 * Makes each process's private work folder with mkdtemp, under a name that carries its pid, and
 * removes folders whose named process is gone. RemoveAbandonedFolders parses each entry name with
 * OwnerOf and probes that pid with kill(pid, 0). It collects the paths of dead owners and deletes
 * them only after the listing is closed. WorkFolder::Create runs this clean-up before making its
 * own folder, and it holds a FolderCleanupMark while the folder exists.
 */
#include "platform/work_folder.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/file_util.h"

namespace pelmora {

namespace {

constexpr std::string_view kPrefix = "run-";

// The owner's process id from a name "<prefix><pid>-XXXXXX", 0 when the name is not one of ours.
pid_t OwnerOf(std::string_view name, std::string_view prefix) {
  if (name.substr(0, prefix.size()) != prefix) return 0;
  name.remove_prefix(prefix.size());
  const size_t dash = name.find('-');
  // The part after the dash must be exactly six characters, the length mkdtemp fills in:
  // "run-123-a1B2c3" gives 123, while "run--abcdef" and "run-123-abc" give 0.
  if (dash == 0 || dash == std::string_view::npos || name.size() - dash - 1 != 6) return 0;
  long pid = 0;
  for (const char c : name.substr(0, dash)) {
    // Digits only, and the bound keeps the value below about 10^9, so it cannot overflow a 32-bit
    // long.
    if (c < '0' || c > '9' || pid > 100000000) return 0;
    pid = pid * 10 + (c - '0');
  }
  return static_cast<pid_t>(pid);
}

// Signal 0 only checks for the process. EPERM means the process exists under another user, so only
// other errors, such as ESRCH, count as gone.
bool ProcessExists(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

void RemoveAbandonedWorkFolders(const std::string& parent) {
  RemoveAbandonedFolders(parent, kPrefix);
}

void RemoveAbandonedFolders(const std::string& parent, std::string_view prefix) {
  DIR* folder = ::opendir(parent.c_str());
  if (!folder) return;
  std::vector<std::string> abandoned;
  while (const dirent* entry = ::readdir(folder)) {
    const pid_t owner = OwnerOf(entry->d_name, prefix);
    // Owner 0 means the name is not one of ours, and this process's own folders are never taken as
    // abandoned.
    if (owner > 0 && owner != ::getpid() && !ProcessExists(owner))
      abandoned.push_back(WithTrailingSlash(parent) + entry->d_name);
  }
  ::closedir(folder);
  // Deleting waits until the listing is closed, so readdir is not disturbed; DirectoryExists skips
  // matching names that are not folders.
  for (const std::string& path : abandoned)
    if (DirectoryExists(path)) RemoveFolderTree(path.c_str());
}

bool WorkFolder::Create(const std::string& parent) {
  Remove();
  CreateFolder(parent);
  RemoveAbandonedWorkFolders(parent);
  const std::string pattern =
      WithTrailingSlash(parent) + std::string(kPrefix) + std::to_string(::getpid()) + "-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp rewrites the six X's in place, hence the writable NUL-terminated copy of the pattern.
  made_ = ::mkdtemp(buffer.data()) != nullptr;
  // On failure the pattern itself, X's included, becomes the path, which names a folder that does
  // not exist.
  path_ = WithTrailingSlash(made_ ? std::string(buffer.data()) : pattern);
  if (made_) mark_ = std::make_unique<FolderCleanupMark>(path_);
  return made_;
}

void WorkFolder::Remove() {
  if (made_) RemoveFolderTree(path_.c_str());
  mark_.reset();
  made_ = false;
  path_.clear();
}

}  // namespace pelmora

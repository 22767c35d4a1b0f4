/*
 * Resolves a program name to the path that would be started. A name containing '/' is checked
 * directly. A bare name is looked up in PATH's colon-separated folders, in order, and the first
 * executable regular file found is returned.
 */
#include "platform/executable_lookup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/file_util.h"

namespace pelmora {

std::optional<std::string> FindExecutable(const std::string& fileName) {
  if (fileName.empty()) return std::nullopt;
  if (fileName.find('/') != std::string::npos) {
    if (FileExists(fileName)) return fileName;
    return std::nullopt;
  }
  const char* pathVariable = std::getenv("PATH");
  const std::string_view path = pathVariable ? pathVariable : "/bin:/usr/bin";
  size_t start = 0;
  for (;;) {
    const size_t colon = path.find(':', start);
    std::string folder(path.substr(
        start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    // Example: PATH "/usr/bin::/bin" tries /usr/bin, then the current folder, then /bin; a
    // trailing colon also adds the current folder.
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/" + fileName;
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  return std::nullopt;
}

}  // namespace pelmora

/*
 * Moves a file by renaming it, or across file systems by copying its bytes to the destination and
 * then removing the source.
 */
#include "analysis/result_file_move.h"

#include <cerrno>
#include <cstdio>
#include <optional>

#include "platform/file_util.h"

namespace pelmora {

bool MoveResultFile(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EXDEV) return false;
  const std::optional<std::string> bytes = ReadWholeFile(from);
  if (!bytes) return false;
  if (!ReplaceFileContents(to, *bytes)) return false;
  // Keeps errno as the copy left it, whatever the removal sets.
  const int saved = errno;
  RemoveFile(from);
  errno = saved;
  return true;
}

}  // namespace pelmora

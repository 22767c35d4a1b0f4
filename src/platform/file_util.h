// File-system helpers with the meanings the program's rules use: "a file exists" is true for
// anything that is not a folder, folders are made one level at a time, and names are split at
// the last '/' and the last '.' of the name part.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/safe_write.h"

namespace pelmora {

// True when something other than a folder is at path (links followed).
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// True for a regular file (links followed): what may be opened and read as an image.
bool RegularFileExists(const std::string& path);
// Makes one folder (its parent must exist); true when it exists afterwards.
bool CreateFolder(const std::string& path);
// Removes a file (not a folder); true when nothing is left at path.
bool RemoveFile(const std::string& path);
// Size in bytes, or nothing when the file cannot be examined.
std::optional<int64_t> FileSizeOf(const std::string& path);

// "a/b/c.txt" -> "c.txt".
std::string_view ExtractFileName(std::string_view path);
// The extension of the name part with its dot ("c.txt" -> ".txt"), empty without a dot.
std::string_view ExtractFileExt(std::string_view path);
// Replaces the extension of the name part (or appends one when it has none); `extension`
// includes its dot.
std::string ChangeFileExt(std::string_view path, std::string_view extension);
// The path with exactly one '/' at its end.
std::string WithTrailingSlash(std::string_view folder);

// Writes `bytes` through WriteFileSafely: a failed write (full disk, no permission) leaves the
// old file as it was.
bool ReplaceFileContents(const std::string& path, std::string_view bytes,
                         TargetLink link = TargetLink::Follow);
// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

}  // namespace pelmora

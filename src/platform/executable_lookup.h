// Finding a program the way posix_spawnp will start it: a name with a '/' is a path (relative
// to the current folder), a bare name is searched in the folders of PATH.
#pragma once

#include <optional>
#include <string>

namespace pelmora {

// The path that would be started, or nothing when there is none. A path with '/' only has to
// exist and not be a folder (starting it may still fail); a bare name must be an executable
// regular file in one of PATH's folders (an empty entry is the current folder; without PATH
// the system's default "/bin:/usr/bin").
std::optional<std::string> FindExecutable(const std::string& fileName);

}  // namespace pelmora

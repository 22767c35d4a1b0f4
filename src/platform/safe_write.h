// Writing a user's file without ever destroying what was there. The new file is made under its
// own name in a private scratch folder beside the target (the same file system, so that the
// final rename is atomic) and renamed onto the target only once whoever makes it reports
// success. On any failure the target is as it was and nothing of the attempt remains.
#pragma once

#include <functional>
#include <string>

namespace pelmora {

// `produce` makes the file at the path it is given (same name as the target, in the scratch
// folder; programs that choose a format by the name see the target's extension) and returns
// true when it succeeded. A file that replaces an existing one takes over its permissions; a
// target that is a symbolic link is followed, and the file it names is replaced.
// False when producing failed, when no file was produced, or when the scratch folder or the
// rename failed (errno then tells why; after a failed `produce` errno is whatever it left).
bool WriteFileSafely(const std::string& target,
                     const std::function<bool(const std::string& scratchPath)>& produce);

}  // namespace pelmora

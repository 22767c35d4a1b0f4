// Writing a user's file without ever destroying what was there. The new file is made under its
// own name in a private scratch folder beside the target (the same file system, so that the
// final rename is atomic) and renamed onto the target only once whoever makes it reports
// success. On any failure the target is as it was and nothing of the attempt remains.
#pragma once

#include <functional>
#include <string>

namespace pelmora {

// What a target that is a symbolic link gets: a file the user named is written where the link
// leads (the link stays a link); a file a batch names in its output folder replaces the link,
// so that a link planted there never sends the write to a file elsewhere.
enum class TargetLink { Follow, Replace };

// `produce` makes the file at the path it is given (same name as the target, in the scratch
// folder; programs that choose a format by the name see the target's extension) and returns
// true when it succeeded. A file that replaces an existing one takes over its permissions (not
// a replaced link's). The scratch folder is ".pelmora-<pid>-XXXXXX", so that a later run can
// tell one left by a process that was killed.
// False when producing failed, when no file was produced, or when the scratch folder or the
// rename failed (errno then tells why; after a failed `produce` errno is whatever it left).
bool WriteFileSafely(const std::string& target,
                     const std::function<bool(const std::string& scratchPath)>& produce,
                     TargetLink link = TargetLink::Follow);

// Removes the scratch folders in `folder` whose process no longer exists (killed in the middle
// of a write); those of living processes and everything else are left alone.
void RemoveAbandonedScratchFolders(const std::string& folder);

}  // namespace pelmora

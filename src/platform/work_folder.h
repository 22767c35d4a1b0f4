// A private folder for one process's temporary files inside a folder that several runs share
// (the program folder's "TmpImg"). It is made with mkdtemp under a name that carries the owner's
// process id ("run-<pid>-XXXXXX"), so runs never see each other's files and a later run can
// tell which folders were left by a process that no longer exists.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/exit_cleanup.h"

namespace pelmora {

class WorkFolder {
 public:
  WorkFolder() = default;
  // The folder and everything in it is removed.
  ~WorkFolder() { Remove(); }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  // Makes the folder inside `parent` (made when missing), after removing the folders there
  // whose owner process is gone. False when it could not be made: Path() then names a folder
  // that does not exist, so that every write there fails and is reported where it happens.
  bool Create(const std::string& parent);
  // With a trailing '/'; empty before Create.
  const std::string& Path() const { return path_; }
  bool Exists() const { return made_; }
  void Remove();

 private:
  std::string path_;
  bool made_ = false;
  std::unique_ptr<FolderCleanupMark> mark_;
};

// Removes the work folders inside `parent` whose owner process no longer exists; folders of
// living processes and everything else there are left alone.
void RemoveAbandonedWorkFolders(const std::string& parent);
// The same for folders named "<prefix><pid>-XXXXXX" (the write scratch folders).
void RemoveAbandonedFolders(const std::string& parent, std::string_view prefix);

}  // namespace pelmora

// The program's folders: where "Pelmora.ini" is kept, and where "TmpImg", "Errors.log" and
// "BestStat.log" are. The rule, first match wins:
//   1. $PELMORA_HOME when set: both there (tests give each case its own).
//   2. The executable's folder when it already holds a "Pelmora.ini" (portable use and the build
//      tree), unless the program is installed there (a "../share/pelmora" beside it).
//   3. $XDG_CONFIG_HOME/pelmora (default ~/.config/pelmora) for the settings file and
//      $XDG_STATE_HOME/pelmora (default ~/.local/state/pelmora) for the logs and the work folder.
// In the third case an older build's settings file is copied once into the new place when that
// has none, with a line on standard error. Every folder path ends in '/'.
#pragma once

#include <ostream>
#include <string>

namespace pelmora {

enum class ProgramFolderSource { kHomeVariable, kExecutableFolder, kXdgFolders };

struct ProgramFolders {
  ProgramFolderSource source = ProgramFolderSource::kXdgFolders;
  std::string settingsFolder;  // holds "Pelmora.ini"
  std::string stateFolder;     // holds "TmpImg", "Errors.log", "BestStat.log"
  // Where an older build kept its settings file for this user (only with kXdgFolders).
  std::string earlierSettingsFile;

  std::string SettingsFile() const { return settingsFolder + "Pelmora.ini"; }
};

// What the rule looks at besides the file system; empty strings stand for unset variables.
struct FolderEnvironment {
  std::string pelmoraHome;
  std::string home;  // $HOME, else the user's home from the password database
  std::string xdgConfigHome;
  std::string xdgStateHome;
  std::string xdgDataHome;  // where older builds went when the executable's folder was read-only
  std::string executableFolder;
};

FolderEnvironment CurrentFolderEnvironment();
// Applies the rule; makes nothing and copies nothing.
ProgramFolders ResolveProgramFolders(const FolderEnvironment& environment);
// The folders of this process as the rule gives them now; makes nothing.
ProgramFolders ProgramFoldersInUse();

// Copies folders.earlierSettingsFile to folders.SettingsFile() when that is missing and the
// earlier one exists; the line for standard error goes to `note`. True when a file was copied.
bool CopyEarlierSettings(const ProgramFolders& folders, std::ostream& note);

// The lines `--version` adds: the settings file, the state folder and which rule chose them.
std::string ProgramFoldersText(const ProgramFolders& folders);

// These look the rule up on every call, so a test may change PELMORA_HOME between cases. Each
// makes the folders when they are missing (a failure shows later, when a file in them cannot be
// written) and copies an earlier settings file once per process.
std::string SettingsFilePath();  // settingsFolder + "Pelmora.ini"
std::string TmpImgFolder();      // stateFolder + "TmpImg/"
std::string ErrorsLogPath();     // stateFolder + "Errors.log"
std::string BestStatLogPath();   // stateFolder + "BestStat.log"
std::string TmpResizePath();     // TmpImgFolder() + "TmpResize.bmp"

// Makes "TmpImg" when it does not exist; a failure is not reported (the steps that write
// there report their own failures).
void CreateTmpImgFolder();

}  // namespace pelmora

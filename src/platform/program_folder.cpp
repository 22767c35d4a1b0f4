/*
 * Picks the settings and state folders. CurrentFolderEnvironment gathers the environment variables
 * and the executable's folder, and ResolveProgramFolders applies the rule to them, only testing
 * files and folders on the way. PreparedProgramFolders then makes the folders and, for XDG
 * folders, copies an earlier settings file. Every public path function goes through
 * PreparedProgramFolders, so each call reads the environment again and may make folders. A set
 * shared by all threads, guarded by a mutex, records which settings files have already had a copy
 * attempted.
 */
#include "platform/program_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <set>
#include <system_error>

#include "platform/file_util.h"

// Where an installation keeps the program's data, seen from its bin folder (the build sets it
// from its install folders).
#ifndef PELMORA_DATA_FROM_BIN
#define PELMORA_DATA_FROM_BIN "../share/pelmora"
#endif

namespace pelmora {

namespace {

constexpr const char* kSettingsFileName = "Pelmora.ini";

std::string ExecutableFolder() {
  std::error_code ec;
  // When /proc/self/exe cannot be read, the folder is empty and the executable-folder rule is
  // skipped.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return {};
  return exe.parent_path().string();
}

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string UserHomeFromPasswordDatabase() {
  const struct passwd* entry = ::getpwuid(::getuid());
  return entry && entry->pw_dir ? std::string(entry->pw_dir) : std::string();
}

// The base directory specification says relative values are to be ignored.
std::string XdgFolder(const std::string& value, const std::string& home,
                      const char* defaultBelowHome) {
  // Only an absolute value is used. An empty or relative one gives home plus the default, and with
  // no home /tmp stands in, as in "/tmp/.config".
  if (!value.empty() && value.front() == '/') return value;
  return (home.empty() ? std::string("/tmp") : home) + defaultBelowHome;
}

// An installed program finds its data beside its bin folder; a build tree or an unpacked
// portable folder has none.
bool IsInstalledProgramFolder(const std::string& folder) {
  return DirectoryExists(WithTrailingSlash(folder) + PELMORA_DATA_FROM_BIN);
}

// Missing levels are made private to the user, as the base directory specification asks.
void MakeFolders(const std::string& folder, bool privateLevels) {
  if (!privateLevels) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return;
  }
  std::string path;
  // Makes each prefix that ends before a '/'. For "/home/u/.config/pelmora/" these are "",
  // "/home", "/home/u", "/home/u/.config" and "/home/u/.config/pelmora". The empty one is skipped,
  // existing levels keep their modes, and failures are ignored.
  for (size_t start = 0; start <= folder.size();) {
    size_t end = folder.find('/', start);
    if (end == std::string::npos) end = folder.size();
    path = folder.substr(0, end);
    if (!path.empty() && !DirectoryExists(path)) ::mkdir(path.c_str(), 0700);
    start = end + 1;
  }
}

ProgramFolders PreparedProgramFolders() {
  const ProgramFolders folders = ProgramFoldersInUse();
  const bool xdg = folders.source == ProgramFolderSource::kXdgFolders;
  MakeFolders(folders.settingsFolder, xdg);
  MakeFolders(folders.stateFolder, xdg);
  if (xdg && !folders.earlierSettingsFile.empty()) {
    // Once per settings file and process: a copy that failed is not tried on every lookup.
    static std::mutex mutex;
    static std::set<std::string> tried;
    const std::lock_guard<std::mutex> lock(mutex);
    // insert is true only the first time a path is seen, so a copy that failed or found nothing is
    // not tried again while the process lives.
    if (tried.insert(folders.SettingsFile()).second) CopyEarlierSettings(folders, std::cerr);
  }
  return folders;
}

}  // namespace

FolderEnvironment CurrentFolderEnvironment() {
  FolderEnvironment e;
  e.pelmoraHome = EnvironmentValue("PELMORA_HOME");
  e.home = EnvironmentValue("HOME");
  if (e.home.empty()) e.home = UserHomeFromPasswordDatabase();
  e.xdgConfigHome = EnvironmentValue("XDG_CONFIG_HOME");
  e.xdgStateHome = EnvironmentValue("XDG_STATE_HOME");
  e.xdgDataHome = EnvironmentValue("XDG_DATA_HOME");
  e.executableFolder = ExecutableFolder();
  return e;
}

ProgramFolders ResolveProgramFolders(const FolderEnvironment& e) {
  ProgramFolders folders;
  // A set PELMORA_HOME wins outright, with both folders the same and no earlier settings file
  // sought.
  if (!e.pelmoraHome.empty()) {
    folders.source = ProgramFolderSource::kHomeVariable;
    folders.settingsFolder = folders.stateFolder = WithTrailingSlash(e.pelmoraHome);
    return folders;
  }
  const std::string exeFolder =
      e.executableFolder.empty() ? std::string() : WithTrailingSlash(e.executableFolder);
  const bool installed = !exeFolder.empty() && IsInstalledProgramFolder(exeFolder);
  // An installed program's folder never counts as portable, even with a Pelmora.ini beside it.
  if (!exeFolder.empty() && !installed && FileExists(exeFolder + kSettingsFileName)) {
    folders.source = ProgramFolderSource::kExecutableFolder;
    folders.settingsFolder = folders.stateFolder = exeFolder;
    return folders;
  }
  folders.source = ProgramFolderSource::kXdgFolders;
  // With HOME=/home/u and no XDG variables, this gives /home/u/.config/pelmora/ and
  // /home/u/.local/state/pelmora/.
  folders.settingsFolder = XdgFolder(e.xdgConfigHome, e.home, "/.config") + "/pelmora/";
  folders.stateFolder = XdgFolder(e.xdgStateHome, e.home, "/.local/state") + "/pelmora/";
  // Older builds used the executable's folder whenever this user could write there, else
  // $XDG_DATA_HOME/pelmora.
  if (!exeFolder.empty() && ::access(exeFolder.c_str(), W_OK) == 0)
    folders.earlierSettingsFile = exeFolder + kSettingsFileName;
  else
    folders.earlierSettingsFile =
        XdgFolder(e.xdgDataHome, e.home, "/.local/share") + "/pelmora/" + kSettingsFileName;
  return folders;
}

ProgramFolders ProgramFoldersInUse() { return ResolveProgramFolders(CurrentFolderEnvironment()); }

bool CopyEarlierSettings(const ProgramFolders& folders, std::ostream& note) {
  const std::string& from = folders.earlierSettingsFile;
  const std::string to = folders.SettingsFile();
  // Nothing is copied when there is no earlier file, when it is the same path as the new one, or
  // when the new one already exists, so an existing settings file is not overwritten.
  if (from.empty() || from == to || FileExists(to) || !RegularFileExists(from)) return false;
  const std::optional<std::string> text = ReadWholeFile(from);
  // A failed read and a failed write both end in the "could not copy" note.
  if (text && ReplaceFileContents(to, *text)) {
    note << "pelmora: copied the settings of an earlier version from \"" << from << "\" to \"" << to
         << "\"\n";
    return true;
  }
  note << "pelmora: could not copy the settings of an earlier version from \"" << from << "\" to \""
       << to << "\"\n";
  return false;
}

std::string ProgramFoldersText(const ProgramFolders& folders) {
  std::string chosenBy;
  switch (folders.source) {
    case ProgramFolderSource::kHomeVariable: chosenBy = "$PELMORA_HOME"; break;
    case ProgramFolderSource::kExecutableFolder:
      chosenBy = "the Pelmora.ini beside the executable (portable use)";
      break;
    case ProgramFolderSource::kXdgFolders: chosenBy = "the XDG base directories"; break;
  }
  return "Settings file: " + folders.SettingsFile() + "\n" +
         "Logs and work folder: " + folders.stateFolder + "\n" + "Folders chosen by " + chosenBy +
         "\n";
}

// Each of these resolves and prepares the folders anew; TmpResizePath does so through
// TmpImgFolder.
std::string SettingsFilePath() { return PreparedProgramFolders().SettingsFile(); }
std::string TmpImgFolder() { return PreparedProgramFolders().stateFolder + "TmpImg/"; }
std::string ErrorsLogPath() { return PreparedProgramFolders().stateFolder + "Errors.log"; }
std::string BestStatLogPath() { return PreparedProgramFolders().stateFolder + "BestStat.log"; }
std::string TmpResizePath() { return TmpImgFolder() + "TmpResize.bmp"; }

// CreateFolder gets the path without a trailing slash, and its result is dropped.
void CreateTmpImgFolder() { CreateFolder(PreparedProgramFolders().stateFolder + "TmpImg"); }

}  // namespace pelmora

#include "platform/program_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/file_util.h"

namespace pelmora {

namespace {

std::string ExecutableFolder() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return {};
  return exe.parent_path().string();
}

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string Prepared(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return WithTrailingSlash(folder);
}

}  // namespace

std::string ProgramFolder() {
  const std::string home = EnvironmentValue("PELMORA_HOME");
  if (!home.empty()) return Prepared(home);
  const std::string exeFolder = ExecutableFolder();
  if (!exeFolder.empty() && ::access(exeFolder.c_str(), W_OK) == 0)
    return WithTrailingSlash(exeFolder);
  std::string data = EnvironmentValue("XDG_DATA_HOME");
  // The base directory specification says relative values are to be ignored.
  if (data.empty() || data.front() != '/') {
    const std::string userHome = EnvironmentValue("HOME");
    data = (userHome.empty() ? std::string("/tmp") : userHome) + "/.local/share";
  }
  return Prepared(data + "/pelmora");
}

std::string SettingsFilePath() { return ProgramFolder() + "Pelmora.ini"; }
std::string TmpImgFolder() { return ProgramFolder() + "TmpImg/"; }
std::string ErrorsLogPath() { return ProgramFolder() + "Errors.log"; }
std::string BestStatLogPath() { return ProgramFolder() + "BestStat.log"; }
std::string TmpResizePath() { return TmpImgFolder() + "TmpResize.bmp"; }

void CreateTmpImgFolder() { CreateFolder(ProgramFolder() + "TmpImg"); }

}  // namespace pelmora

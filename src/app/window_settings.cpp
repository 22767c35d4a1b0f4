/*
 * Reads and writes the window's own keys in the settings file through IniFile. A read gives normal
 * bounds only when both size keys exist and are positive, and at most eight non-empty recent
 * files; a write stores the same keys and saves the file with UpdateFile.
 */
#include "app/window_settings.h"

#include <algorithm>

#include "app/file_names.h"
#include "platform/ini_file.h"

namespace pelmora {

namespace {

constexpr const char* kMain = "Main";
constexpr const char* kRecentFiles = "RecentFiles";
constexpr int kMaxRecentFiles = 8;

}  // namespace

WindowSettings ReadWindowSettings(const std::string& iniPath) {
  const IniFile ini(iniPath);
  WindowSettings settings;
  // Both size keys must be present; a missing left or top reads as 0, and a width or height of 0
  // leaves normalGeometry empty.
  if (ini.ValueExists(kMain, "NormalWidth") && ini.ValueExists(kMain, "NormalHeight")) {
    const QRect normal(
        ini.ReadInteger(kMain, "NormalLeft", 0), ini.ReadInteger(kMain, "NormalTop", 0),
        ini.ReadInteger(kMain, "NormalWidth", 0), ini.ReadInteger(kMain, "NormalHeight", 0));
    if (normal.width() > 0 && normal.height() > 0) settings.normalGeometry = normal;
  }
  // A Count above 8 reads only File1 to File8; empty entries are skipped, so fewer names may come
  // back than Count says.
  const int count = std::min(ini.ReadInteger(kRecentFiles, "Count", 0), kMaxRecentFiles);
  for (int i = 1; i <= count; ++i) {
    const std::string file = ini.ReadString(kRecentFiles, "File" + std::to_string(i), "");
    if (!file.empty()) settings.recentFiles << FromFileSystem(file);
  }
  return settings;
}

bool WriteWindowSettings(const std::string& iniPath, const WindowSettings& settings) {
  IniFile ini(iniPath);
  // Without normal bounds, Normal keys already in the file stay as they are.
  if (settings.normalGeometry) {
    const QRect& normal = *settings.normalGeometry;
    ini.WriteInteger(kMain, "NormalLeft", normal.x());
    ini.WriteInteger(kMain, "NormalTop", normal.y());
    ini.WriteInteger(kMain, "NormalWidth", normal.width());
    ini.WriteInteger(kMain, "NormalHeight", normal.height());
  }
  // Only the first eight names are written, from File1; File keys past the new Count stay in the
  // file but are not read back.
  const int count =
      static_cast<int>(std::min<qsizetype>(settings.recentFiles.size(), kMaxRecentFiles));
  ini.WriteInteger(kRecentFiles, "Count", count);
  for (int i = 0; i < count; ++i)
    ini.WriteString(kRecentFiles, "File" + std::to_string(i + 1),
                    ToFileSystem(settings.recentFiles[i]));
  return ini.UpdateFile();
}

}  // namespace pelmora

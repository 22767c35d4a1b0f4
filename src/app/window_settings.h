// What the window keeps in the settings file beside the described keys: the normal bounds of a
// window that was maximized (section "Main", keys "NormalLeft", "NormalTop", "NormalWidth",
// "NormalHeight"), and File > Recent files (section "RecentFiles", "Count" and "File1".."File8").
#pragma once

#include <optional>
#include <string>

#include <QRect>
#include <QStringList>

namespace pelmora {

struct WindowSettings {
  std::optional<QRect> normalGeometry;
  QStringList recentFiles;
};

WindowSettings ReadWindowSettings(const std::string& iniPath);
// Adds the keys to the file the settings were written to; false when it cannot be written.
bool WriteWindowSettings(const std::string& iniPath, const WindowSettings& settings);

}  // namespace pelmora

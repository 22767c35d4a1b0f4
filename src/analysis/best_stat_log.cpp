/*
 * Writes and reads the per-file best-choice entries of the statistics log, keyed by the CRC text.
 */
#include "analysis/best_stat_log.h"

#include "analysis/log_deferral.h"
#include "platform/ini_file.h"
#include "platform/program_folder.h"

namespace pelmora {

bool WriteBestStat(const std::string& crc32Text, const std::string& bestName) {
  // Without a CRC text there is no key to write under.
  if (crc32Text.empty()) return false;
  // When KeepForLater takes the entry, it counts as written and the log file is not touched now.
  if (KeepForLater({true, crc32Text, bestName})) return true;
  IniFile ini(BestStatLogPath());
  ini.WriteString("Statistics", crc32Text, bestName);
  return ini.UpdateFile();
}

std::optional<std::string> ReadBestStat(const std::string& crc32Text) {
  const IniFile ini(BestStatLogPath());
  if (!ini.ValueExists("Statistics", crc32Text)) return std::nullopt;
  return ini.ReadString("Statistics", crc32Text, "");
}

}  // namespace pelmora

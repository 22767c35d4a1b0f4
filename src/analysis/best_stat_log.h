// "BestStat.log": which best choice each analysed file got, in settings-file form: section
// "Statistics", key = the CRC-32 of Image 1's file as 8 upper-case hexadecimal digits, value =
// the best choice's name ("1A2B3C4D=Int JPG_72"). A later analysis of the same content
// overwrites its line; the lines of other files stay.
#pragma once

#include <optional>
#include <string>

namespace pelmora {

// Writes the entry into BestStatLogPath(); false when the file could not be written (the
// window does not report that).
bool WriteBestStat(const std::string& crc32Text, const std::string& bestName);
// The stored name for a CRC text, if any.
std::optional<std::string> ReadBestStat(const std::string& crc32Text);

}  // namespace pelmora

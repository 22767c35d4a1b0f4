// A settings file in the INI format ('[Section]' headers, 'Key=Value' lines), read and written
// one value at a time the way the operating system's profile routines do it:
// - sections and keys are matched without regard to letter case; the first match counts;
// - values are read with surrounding blanks removed and one pair of enclosing quotes (" or ')
//   dropped;
// - a write replaces the value of an existing key in place and keeps every other line (unknown
//   keys, comments, blank lines, the order); a missing key is added at the end of its section,
//   a missing section at the end of the file, a missing file is created.
// Changes stay in memory until UpdateFile(), which replaces the file in one step.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

class IniFile {
 public:
  // Reads the file when it exists; a missing or unreadable file reads as an empty one.
  explicit IniFile(std::string path);

  const std::string& Path() const { return path_; }
  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  // The keys of a section as written in the file, in file order (duplicates included).
  std::vector<std::string> KeysOf(std::string_view section) const;

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view fallback) const;
  // Decimal, or hexadecimal after "0x"/"0X"; anything else (or out of the 32-bit range) gives
  // the fallback. Hexadecimal takes up to 8 digits and wraps like a 32-bit register.
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t fallback) const;
  // An integer; non-zero is true.
  bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;
  // A decimal number with '.'; unreadable or not finite gives the fallback.
  double ReadFloat(std::string_view section, std::string_view key, double fallback) const;

  // Line breaks inside a value would split it into lines of their own; they are written as
  // blanks. A value that would not read back as written (outer blanks, enclosing quotes) is
  // written inside double quotes.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int32_t value);
  void WriteBool(std::string_view section, std::string_view key, bool value);
  void WriteFloat(std::string_view section, std::string_view key, double value);

  // Writes the text to the file when something changed; false when that failed (the old file
  // is then left as it was).
  bool UpdateFile();
  // The file's text as it would be written.
  std::string Text() const;

  // The readers' number rules, for values that do not come from a file.
  static bool ParseInteger(std::string_view text, int32_t& value);
  static bool ParseFloat(std::string_view text, double& value);

 private:
  // Line index of the section header, or -1.
  int FindSection(std::string_view section) const;
  // Line index of the key within the section starting at header line `sectionLine`, or -1.
  int FindKey(int sectionLine, std::string_view key) const;
  // One past the last line of the section starting at header line `sectionLine`.
  size_t SectionEnd(int sectionLine) const;
  const std::string* RawValue(std::string_view section, std::string_view key) const;

  std::string path_;
  std::vector<std::string> lines_;
  bool crlf_ = false;
  bool bom_ = false;
  bool dirty_ = false;
};

}  // namespace pelmora

/*
 * Keeps the settings file as a vector of its lines, with the byte order mark and line ending of
 * the original remembered apart. Every read scans those lines again: FindSection finds the header,
 * SectionEnd the next header, and FindKey the key between them. Writes edit lines_ in place and
 * set dirty_. Text() joins the lines again, and UpdateFile() hands that text to
 * ReplaceFileContents. Quote is built so that Unquote gives a written value back.
 */
#include "platform/ini_file.h"

#include <charconv>
#include <cmath>

#include "platform/file_util.h"
#include "platform/number_format.h"
#include "platform/text_case.h"

namespace pelmora {

namespace {

// Blanks are space, tab, CR, VT and FF. '\n' is not among them because the text is already split
// at it.
std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
  };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The name of a '[Section]' line, or false when the line is no header.
bool SectionName(std::string_view line, std::string_view& name) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return false;
  line.remove_prefix(1);
  // A '[' without a closing ']' still counts as a header, named by the rest of the line: "[Main"
  // names "Main". "[]" is a header too, so it also ends the section above it.
  const size_t close = line.find(']');
  name = Trim(close == std::string_view::npos ? line : line.substr(0, close));
  return true;
}

// Key and raw value of a 'Key=Value' line; comments (';') and lines without '=' are no keys.
bool KeyLine(std::string_view line, std::string_view& key, std::string_view& value) {
  const std::string_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') return false;
  // '=' is searched for in the untrimmed line, and the value keeps its blanks for Unquote to trim.
  // Only the first '=' splits, so "a=b=c" gives key "a" and value "b=c". "=x" has an empty key and
  // is no key line.
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  key = Trim(line.substr(0, eq));
  value = line.substr(eq + 1);
  return !key.empty();
}

std::string Unquote(std::string_view value) {
  value = Trim(value);
  // One pair is removed, and only when both ends carry the same quote sign: "'x'" gives x, while
  // "\"x'" stays as it is. Blanks inside the quotes are kept, which is how Quote preserves outer
  // blanks.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

std::string Quote(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) out += (c == '\n' || c == '\r') ? ' ' : c;
  // Wrapping happens exactly when Unquote would change the text. Example: " a " unquotes to "a",
  // so it is written as "\" a \"", which reads back as " a ". "'x'" is written as "\"'x'\"" and
  // keeps its single quotes when read.
  if (Unquote(out) != out) out = '"' + out + '"';
  return out;
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {
  const std::optional<std::string> text = ReadWholeFile(path_);
  if (!text) return;
  std::string_view rest = *text;
  // A UTF-8 byte order mark is kept out of the lines and remembered, so Text() writes it back.
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") {
    bom_ = true;
    rest.remove_prefix(3);
  }
  bool first = true;
  // Text ending in '\n' yields no empty last line, and an empty file yields no lines.
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    // The line ending comes from the first line alone. Text() ends every line with it, so "a\r\nb"
    // comes back as "a\r\nb\r\n".
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
      if (first) crlf_ = true;
    }
    first = false;
    lines_.emplace_back(line);
  }
}

int IniFile::FindSection(std::string_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    std::string_view name;
    // Names are compared trimmed and without regard to case. The first matching header wins, so a
    // later copy of the same section is never read or written.
    if (SectionName(lines_[i], name) && EqualsIgnoringCase(name, Trim(section)))
      return static_cast<int>(i);
  }
  return -1;
}

size_t IniFile::SectionEnd(int sectionLine) const {
  size_t i = static_cast<size_t>(sectionLine) + 1;
  std::string_view name;
  while (i < lines_.size() && !SectionName(lines_[i], name)) ++i;
  return i;
}

int IniFile::FindKey(int sectionLine, std::string_view key) const {
  const size_t end = SectionEnd(sectionLine);
  for (size_t i = static_cast<size_t>(sectionLine) + 1; i < end; ++i) {
    std::string_view k, v;
    // Only the first matching key inside the section is found; a duplicate further down is
    // ignored.
    if (KeyLine(lines_[i], k, v) && EqualsIgnoringCase(k, Trim(key))) return static_cast<int>(i);
  }
  return -1;
}

const std::string* IniFile::RawValue(std::string_view section, std::string_view key) const {
  const int s = FindSection(section);
  if (s < 0) return nullptr;
  const int k = FindKey(s, key);
  // Returns the whole 'Key=Value' line, which callers split again with KeyLine. The pointer points
  // into lines_ and is good only until a write changes the vector.
  return k < 0 ? nullptr : &lines_[static_cast<size_t>(k)];
}

bool IniFile::SectionExists(std::string_view section) const { return FindSection(section) >= 0; }

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
  return RawValue(section, key) != nullptr;
}

std::vector<std::string> IniFile::KeysOf(std::string_view section) const {
  std::vector<std::string> keys;
  const int s = FindSection(section);
  if (s < 0) return keys;
  const size_t end = SectionEnd(s);
  for (size_t i = static_cast<size_t>(s) + 1; i < end; ++i) {
    std::string_view k, v;
    if (KeyLine(lines_[i], k, v)) keys.emplace_back(k);
  }
  return keys;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
  const std::string* line = RawValue(section, key);
  // A key that is present with an empty value gives "", not the fallback.
  if (!line) return std::string(fallback);
  std::string_view k, v;
  KeyLine(*line, k, v);
  return Unquote(v);
}

bool IniFile::ParseInteger(std::string_view text, int32_t& value) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  int64_t magnitude = 0;
  // Hexadecimal needs a digit after the prefix: "0x" alone takes the decimal path and fails there.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    if (text.size() > 8) return false;
    uint32_t bits = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), bits, 16);
    if (ec != std::errc() || ptr != text.data() + text.size()) return false;
    const int32_t wrapped = static_cast<int32_t>(bits);
    // Digits are read as an unsigned 32-bit value and reinterpreted. "0xFFFFFFFF" gives -1, and
    // "-0x1" negates in unsigned arithmetic to 0xFFFFFFFF, also -1.
    value = negative ? static_cast<int32_t>(0u - bits) : wrapped;
    return true;
  }
  // The magnitude is read into 64 bits so the range check can see values just outside 32 bits;
  // text beyond 64 bits fails in from_chars.
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, 10);
  if (ec != std::errc() || ptr != text.data() + text.size()) return false;
  if (negative) magnitude = -magnitude;
  // The sign is applied before the check, so "-2147483648" passes while "2147483648" fails.
  // `value` is assigned only on success.
  if (magnitude < INT32_MIN || magnitude > INT32_MAX) return false;
  value = static_cast<int32_t>(magnitude);
  return true;
}

bool IniFile::ParseFloat(std::string_view text, double& value) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  double parsed = 0;
  // from_chars ignores the locale, so '.' is always the decimal point. It takes a leading '-' but
  // no '+', hence the strip above. "inf" and "nan" parse but fail the finiteness check.
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                             int32_t fallback) const {
  if (!ValueExists(section, key)) return fallback;
  int32_t value = fallback;
  // A present key whose text does not parse, such as "abc" or "", also gives the fallback.
  return ParseInteger(ReadString(section, key, ""), value) ? value : fallback;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
  // Text such as "true" or "yes" is no integer and gives the fallback; "2" and "-1" read as true.
  return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

double IniFile::ReadFloat(std::string_view section, std::string_view key, double fallback) const {
  if (!ValueExists(section, key)) return fallback;
  double value = fallback;
  return ParseFloat(ReadString(section, key, ""), value) ? value : fallback;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  const std::string quoted = Quote(value);
  // dirty_ is set even when the value is unchanged, so UpdateFile rewrites the file after any
  // write.
  dirty_ = true;
  int s = FindSection(section);
  if (s < 0) {
    // A new section is set off by one blank line unless the file is empty or already ends with a
    // blank line.
    if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.emplace_back();
    lines_.push_back("[" + std::string(Trim(section)) + "]");
    lines_.push_back(std::string(Trim(key)) + "=" + quoted);
    return;
  }
  const int k = FindKey(s, key);
  if (k >= 0) {
    std::string_view oldKey, oldValue;
    KeyLine(lines_[static_cast<size_t>(k)], oldKey, oldValue);
    // The existing key keeps its spelling from the file: writing "width" over "Width=3" leaves
    // "Width".
    lines_[static_cast<size_t>(k)] = std::string(oldKey) + "=" + quoted;
    return;
  }
  // After the last non-blank line of the section, so blank separators stay before the next one.
  size_t at = SectionEnd(s);
  while (at > static_cast<size_t>(s) + 1 && Trim(lines_[at - 1]).empty()) --at;
  // Example: with "[A]", "x=1", "", "[B]", SectionEnd is 3. The blank line moves the point to 2,
  // so the new key lands right after "x=1".
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                std::string(Trim(key)) + "=" + quoted);
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void IniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
  WriteString(section, key, ShortestDecimal(value));
}

std::string IniFile::Text() const {
  // A file that did not exist before gets "\n" line endings and no byte order mark.
  std::string out = bom_ ? "\xEF\xBB\xBF" : "";
  const char* eol = crlf_ ? "\r\n" : "\n";
  for (const std::string& line : lines_) {
    out += line;
    out += eol;
  }
  return out;
}

bool IniFile::UpdateFile() {
  // With no write, a missing file stays missing.
  if (!dirty_) return true;
  if (!ReplaceFileContents(path_, Text())) return false;
  // On failure dirty_ stays set, so a later call tries again.
  dirty_ = false;
  return true;
}

}  // namespace pelmora

/*
 * Folds case byte by byte for ASCII letters only; comparison and search go through Lower on each
 * byte, so no folded copies are built.
 */
#include "platform/text_case.h"

namespace pelmora {

namespace {

// Only 'A'-'Z' and 'a'-'z' change; bytes of 0x80 and above, negative when char is signed, fall
// outside both ranges and are kept.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Upper(c);
  return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Tries each start from `from` onward. A `from` past the last possible start skips the loop and
// gives npos, and an empty needle matches at `from` whenever `from` <= text.size().
size_t FindIgnoringCase(std::string_view text, std::string_view needle, size_t from) {
  if (needle.size() > text.size()) return std::string_view::npos;
  for (size_t i = from; i + needle.size() <= text.size(); ++i)
    if (EqualsIgnoringCase(text.substr(i, needle.size()), needle)) return i;
  return std::string_view::npos;
}

}  // namespace pelmora

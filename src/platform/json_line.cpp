/*
 * Parses one flat JSON object with a cursor-based reader. Object() takes '{', then key strings,
 * ':' and scalar values separated by ',', then '}' with only white space after it. Each step
 * returns nothing at the first unexpected character, and that nothing passes up to
 * ParseFlatJsonObject, so a line cut short anywhere fails as a whole. Strings are unescaped into
 * UTF-8 and numbers read as 64-bit integers. PercentDecoded undoes the %XX form used for file-name
 * bytes.
 */
#include "platform/json_line.h"

#include <charconv>

namespace pelmora {

namespace {

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::optional<FlatJsonObject> Object() {
    FlatJsonObject members;
    if (!Take('{')) return std::nullopt;
    if (Take('}')) return End() ? std::optional(std::move(members)) : std::nullopt;
    do {
      // After a ',' a key string must follow, so a trailing comma as in "{\"a\":1,}" fails here.
      std::optional<std::string> key = String();
      if (!key || !Take(':')) return std::nullopt;
      std::optional<JsonScalar> value = Scalar();
      if (!value) return std::nullopt;
      // A repeated key keeps its last value.
      members[std::move(*key)] = std::move(*value);
    } while (Take(','));
    if (!Take('}') || !End()) return std::nullopt;
    return members;
  }

 private:
  void SkipSpace() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }
  bool Take(char c) {
    SkipSpace();
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  bool TakeWord(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  bool End() {
    SkipSpace();
    return at_ == text_.size();
  }

  // Exactly four hex digits: from_chars takes no sign or "0x", and the end check rejects fewer
  // digits.
  std::optional<uint32_t> Hex4() {
    if (at_ + 4 > text_.size()) return std::nullopt;
    uint32_t value = 0;
    const auto [ptr, ec] = std::from_chars(text_.data() + at_, text_.data() + at_ + 4, value, 16);
    if (ec != std::errc() || ptr != text_.data() + at_ + 4) return std::nullopt;
    at_ += 4;
    return value;
  }

  // Example: U+00E9 takes the two-byte branch and gives 0xC3 0xA9. The largest input, U+10FFFF
  // from a surrogate pair, needs four bytes.
  static void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  std::optional<std::string> String() {
    if (!Take('"')) return std::nullopt;
    std::string out;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return out;
      // Raw control characters must be escaped in JSON. Bytes from 0x80 up are copied unchanged.
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return std::nullopt;
      switch (text_[at_++]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::optional<uint32_t> cp = Hex4();
          if (!cp) return std::nullopt;
          if (*cp >= 0xD800 && *cp < 0xDC00) {
            // A high surrogate needs its low half.
            if (!TakeWord("\\u")) return std::nullopt;
            const std::optional<uint32_t> low = Hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
            cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
          } else if (*cp >= 0xDC00 && *cp < 0xE000) {
            return std::nullopt;
          }
          AppendUtf8(out, *cp);
          break;
        }
        default: return std::nullopt;
      }
    }
    return std::nullopt;  // cut short inside the string
  }

  std::optional<JsonScalar> Scalar() {
    SkipSpace();
    JsonScalar value;
    if (at_ >= text_.size()) return std::nullopt;
    const char c = text_[at_];
    if (c == '"') {
      std::optional<std::string> s = String();
      if (!s) return std::nullopt;
      value.kind = JsonScalar::Kind::kString;
      value.text = std::move(*s);
    } else if (TakeWord("true")) {
      value.kind = JsonScalar::Kind::kBool;
      value.number = 1;
    } else if (TakeWord("false")) {
      value.kind = JsonScalar::Kind::kBool;
    } else if (TakeWord("null")) {
      value.kind = JsonScalar::Kind::kNull;
    } else {
      const char* begin = text_.data() + at_;
      const char* end = text_.data() + text_.size();
      // from_chars reads an optional '-' and decimal digits into 64 bits. A '+', or a value out of
      // that range, fails.
      const auto [ptr, ec] = std::from_chars(begin, end, value.number);
      // Whole numbers only: a fraction or exponent is not what this reader is for.
      if (ec != std::errc() || ptr == begin ||
          (ptr < end && (*ptr == '.' || *ptr == 'e' || *ptr == 'E')))
        return std::nullopt;
      at_ += static_cast<size_t>(ptr - begin);
      value.kind = JsonScalar::Kind::kNumber;
    }
    return value;
  }

  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

std::optional<FlatJsonObject> ParseFlatJsonObject(std::string_view text) {
  return Reader(text).Object();
}

std::optional<std::string> PercentDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    unsigned value = 0;
    // A '%' needs two more characters, so "%4" at the end fails.
    if (i + 3 > text.size()) return std::nullopt;
    // Example: "%2F" gives '/'. from_chars takes no sign, so "%+1" fails.
    const auto [ptr, ec] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
    if (ec != std::errc() || ptr != text.data() + i + 3) return std::nullopt;
    out += static_cast<char>(value);
    i += 2;
  }
  return out;
}

}  // namespace pelmora

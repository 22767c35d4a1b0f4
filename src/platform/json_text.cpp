/*
 * Produces JSON text for the program's outputs. JsonString escapes each code point that
 * ForEachCodePoint hands over, PercentEncoded maps any bytes to ASCII, and JsonPathMembers
 * combines the two so a non-UTF-8 name also keeps its exact bytes.
 */
#include "platform/json_text.h"

#include <cstdio>

#include "platform/utf8_text.h"

namespace pelmora {

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  ForEachCodePoint(text, [&](uint32_t cp, std::string_view bytes) {
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (cp < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
          out += buf;
        } else {
          out += bytes;
        }
    }
  });
  return out + "\"";
}

std::string PercentEncoded(std::string_view bytes) {
  std::string out;
  for (const unsigned char c : bytes) {
    // Example: "a b%" gives "a%20b%25", and a byte 0xE9 gives "%E9".
    if (c > 0x20 && c < 0x7F && c != '%') {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

std::string JsonPathMembers(std::string_view key, std::string_view path) {
  std::string out = JsonString(key) + ": " + JsonString(path);
  if (!IsValidUtf8(path))
    out += ", " + JsonString(std::string(key) + "Bytes") + ": " + JsonString(PercentEncoded(path));
  return out;
}

}  // namespace pelmora

// Reading back the one-line JSON objects the program writes itself (the batch journal): an
// object whose members are strings, whole numbers, true, false or null. Anything else, and any
// line cut short, is not an object.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace pelmora {

struct JsonScalar {
  enum class Kind { kString, kNumber, kBool, kNull };
  Kind kind = Kind::kNull;
  std::string text;    // a string's value (UTF-8)
  int64_t number = 0;  // a whole number; a bool as 0 or 1
};

using FlatJsonObject = std::map<std::string, JsonScalar, std::less<>>;

// Nothing when the text is not exactly one such object (surrounding white space aside).
std::optional<FlatJsonObject> ParseFlatJsonObject(std::string_view text);

// The bytes back from PercentEncoded text; nothing when a '%' is not followed by two hex digits.
std::optional<std::string> PercentDecoded(std::string_view text);

}  // namespace pelmora

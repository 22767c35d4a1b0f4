// JSON text of the program's own outputs: strings, and file names that may not be UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace pelmora {

// A JSON string of valid UTF-8: ill-formed bytes become U+FFFD, control characters \u escapes.
std::string JsonString(std::string_view text);
// Bytes outside printable ASCII, and '%', as %XX: any byte string as plain ASCII text.
std::string PercentEncoded(std::string_view bytes);
// `"key": "<path>"` for a file name; when the name is not valid UTF-8 (so the text above cannot
// name the file), `, "keyBytes": "<its bytes PercentEncoded>"` follows.
std::string JsonPathMembers(std::string_view key, std::string_view path);

}  // namespace pelmora

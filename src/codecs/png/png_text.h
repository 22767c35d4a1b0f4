// Text of tEXt chunks: Latin-1 in the file, UTF-8 in the program.
#pragma once

#include <string>
#include <string_view>

namespace pelmora::png {

std::string Latin1ToUtf8(std::string_view text);
// Characters outside Latin-1 become '?'; malformed UTF-8 bytes are taken as Latin-1.
std::string Utf8ToLatin1(std::string_view text);

}  // namespace pelmora::png

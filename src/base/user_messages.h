// Pieces of the fixed message texts that several commands share. A path or value inside a
// message stands between double-quote characters.
#pragma once

#include <string>
#include <string_view>

namespace pelmora {

// '"' + text + '"'.
std::string Quoted(std::string_view text);
// "The file " + quoted path + " is not exists!"
std::string FileNotExistsMessage(std::string_view path);

}  // namespace pelmora

/*
 * Builds shared user message texts, with each path set between double quotes.
 */
#include "base/user_messages.h"

namespace pelmora {

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string FileNotExistsMessage(std::string_view path) {
  return "The file " + Quoted(path) + " is not exists!";
}

}  // namespace pelmora

// Moving a result file (a converter's output to the best file, the best file to where the user
// saves it or to a batch target): a rename, or a copy and delete when the two places are on
// different file systems (the program folder and an output folder often are).
#pragma once

#include <string>

namespace pelmora {

// True when `to` holds the bytes that were at `from` and `from` is gone. A copy is written
// beside `to` first and renamed onto it, so a failed move leaves `to` as it was; errno tells
// why a move failed.
bool MoveResultFile(const std::string& from, const std::string& to);

}  // namespace pelmora

// Paths between the window and the core. The core takes a file name as the bytes the file
// system holds; Qt holds text. Both directions use the file system's encoding
// (QFile::decodeName / encodeName). Qt 6 decodes bytes that are not valid UTF-8 as U+FFFD, so
// such a name (from the command line, a file dialog or a folder chooser) does not encode back
// to its bytes; ToFileSystem then looks the path up one component at a time and takes the one
// entry of the folder whose name decodes to the same text.
#pragma once

#include <string>

#include <QString>

namespace pelmora {

std::string ToFileSystem(const QString& path);
QString FromFileSystem(const std::string& path);

}  // namespace pelmora

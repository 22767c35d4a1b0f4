/*
 * Converts paths between QString and file-system bytes with QFile's name encoding. When a QString
 * holds replacement characters and its encoded form does not exist, ToFileSystem rebuilds the path
 * one component at a time. It finds each undecodable component among its folder's entries by
 * decoding each entry's name and comparing it.
 */
#include "app/file_names.h"

#include <filesystem>
#include <system_error>

#include <QFile>
#include <QStringList>

namespace pelmora {

namespace {

std::string Encoded(const QString& text) {
  const QByteArray bytes = QFile::encodeName(text);
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// The one entry of `folder` whose decoded name is `name`; empty when none or several are.
std::string EntryDecodingTo(const std::string& folder, const QString& name) {
  std::error_code error;
  std::string found;
  for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error), end;
       !error && it != end; it.increment(error)) {
    const std::string entry = it->path().filename().native();
    if (FromFileSystem(entry) != name) continue;
    if (!found.empty()) return {};
    found = entry;
  }
  return found;
}

}  // namespace

std::string ToFileSystem(const QString& path) {
  const std::string encoded = Encoded(path);
  // The path is used as encoded when it has no replacement character or when that encoding already
  // exists.
  if (!path.contains(QChar::ReplacementCharacter) || Exists(encoded)) return encoded;
  std::string resolved = path.startsWith('/') ? "/" : "";
  const QStringList parts = path.split('/', Qt::SkipEmptyParts);
  for (qsizetype i = 0; i < parts.size(); ++i) {
    std::string part = Encoded(parts[i]);
    if (parts[i].contains(QChar::ReplacementCharacter) && !Exists(resolved + part)) {
      part = EntryDecodingTo(resolved, parts[i]);
      // A component that matches no entry, or more than one, ends the search and the plain
      // encoding is returned.
      if (part.empty()) return encoded;
    }
    resolved += part;
    if (i + 1 < parts.size() || path.endsWith('/')) resolved += '/';
  }
  return resolved;
}

QString FromFileSystem(const std::string& path) {
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

}  // namespace pelmora

/*
 * Maps a help context number to a section anchor of the manual and builds a file URL to the first
 * candidate location that exists.
 */
#include "app/help_location.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace pelmora {

QString HelpAnchor(int context) {
  switch (context) {
    case 1:
    case 2: return "images";
    case 3: return "analysis";
    case 4: return "converters";
    case 5: return "batch";
    case 6: return "options";
    default: return {};
  }
}

QUrl HelpUrl(int context) {
  const QDir programDir(QCoreApplication::applicationDirPath());
  const QStringList candidates = {
      programDir.filePath("help.html"),
#ifdef PELMORA_DATA_FROM_BIN
      programDir.filePath(PELMORA_DATA_FROM_BIN "/help.html"),
#endif
#ifdef PELMORA_SOURCE_HELP
      QStringLiteral(PELMORA_SOURCE_HELP),
#endif
  };
  // The last candidate is the fallback when none exists, so a URL is returned even when the file
  // is absent.
  QString path = candidates.back();
  for (const QString& candidate : candidates) {
    if (QFileInfo::exists(candidate)) {
      path = candidate;
      break;
    }
  }
  // The path is made absolute and cleaned before it becomes a URL; a context without an anchor,
  // such as 0, gets no fragment.
  QUrl url = QUrl::fromLocalFile(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
  const QString anchor = HelpAnchor(context);
  if (!anchor.isEmpty()) url.setFragment(anchor);
  return url;
}

}  // namespace pelmora

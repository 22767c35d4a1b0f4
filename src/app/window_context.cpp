/*
 * Implements image opening and the recent-file list of the shared window context. OpenImage
 * brackets the read in a long operation and records the file only after a successful read; every
 * change to the list goes through SetRecentFiles, which trims it and emits recentFilesChanged.
 */
#include "app/window_context.h"

#include <QFileInfo>

#include "analysis/analysis_session.h"
#include "app/file_names.h"

namespace pelmora {

bool WindowContext::OpenImage(int slot, const QString& path, bool remember) {
  if (Busy()) {
    RefuseOpenDuringRun();
    return false;
  }
  BeginLongOperation();
  ShowStage(QString("Loading %1...").arg(QFileInfo(path).fileName()));
  const std::string name = ToFileSystem(path);
  // Slot 1 loads Image 1; any other value loads Image 2.
  const bool loaded = slot == 1 ? session.LoadImage1(name) : session.LoadImage2(name);
  EndLongOperation();
  if (loaded && remember) RememberFile(path);
  return loaded;
}

void WindowContext::SetRecentFiles(const QStringList& files) {
  QStringList kept;
  for (const QString& file : files)
    if (!file.isEmpty() && !kept.contains(file) && kept.size() < kRecentFileCount) kept << file;
  recentFiles_ = kept;
  emit recentFilesChanged();
}

void WindowContext::RememberFile(const QString& path) {
  QStringList files = recentFiles_;
  // Removing the absolute path first moves a reopened file to the top instead of listing it twice.
  files.removeAll(QFileInfo(path).absoluteFilePath());
  files.prepend(QFileInfo(path).absoluteFilePath());
  SetRecentFiles(files);
}

void WindowContext::ForgetFile(const QString& path) {
  QStringList files = recentFiles_;
  files.removeAll(path);
  SetRecentFiles(files);
}

}  // namespace pelmora

// WindowContext: what the parts of the main window share. The engine they drive (the analysis
// session, the batch runner, the core's host), the dialogs, and what the three file dialogs
// remember between uses; and two window-wide rules:
// - The option controls are the settings. Each part copies its own controls into the settings
//   and sets them from the settings; a change of any control asks the window to copy all of
//   them (ReadControls), except while the controls are being set from the settings (binding).
// - A long operation (loading an image, Compare, Analyze, Process, Test) handles events while
//   it runs. While one is on the stack the commands that would change the images under it are
//   disabled (Busy); the window shows a busy cursor and the stage in its status bar.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "app/user_dialogs.h"

namespace pelmora {

class AnalysisHost;
class AnalysisSession;
class BatchRunner;

class WindowContext final : public QObject {
  Q_OBJECT

 public:
  WindowContext(UserDialogs& userDialogs, AnalysisHost& coreHost, AnalysisSession& analysis,
                BatchRunner& batchRunner)
      : dialogs(userDialogs), host(coreHost), session(analysis), batch(batchRunner) {}

  UserDialogs& dialogs;
  AnalysisHost& host;
  AnalysisSession& session;
  BatchRunner& batch;
  FileDialogState openImageDialog;  // "Open image": Image 1, Image 2 and the Test's picture
  FileDialogState converterDialog;  // "Choose converter"
  FileDialogState saveDialog;       // "Save the best choice": Save and the Test's result

  bool Binding() const { return binding_; }
  // Every control into the settings, unless they are being set from the settings.
  void ReadControls() {
    if (!binding_) emit readControlsRequested();
  }

  bool Busy() const { return busy_ > 0; }
  void BeginLongOperation() {
    if (++busy_ == 1) emit busyChanged();
  }
  void EndLongOperation() {
    if (busy_ > 0 && --busy_ == 0) emit busyChanged();
  }

  // An image could not be opened because a long operation is running; the error label says so.
  void RefuseOpenDuringRun() { emit openRefused(); }

  // Reads a file into Image 1 or 2 as the Open commands do: refused, with the error label
  // saying why, while a long operation runs; the read is itself a long operation. Files the
  // user chose (`remember`) go to the top of File > Recent files once they were read.
  bool OpenImage(int slot, const QString& path, bool remember);

  // The stage of the work going on, for the status bar.
  void ShowStage(const QString& text) { emit stageChanged(text); }

  // File > Recent files: newest first, at most kRecentFileCount, no name twice.
  static constexpr int kRecentFileCount = 8;
  const QStringList& RecentFiles() const { return recentFiles_; }
  void SetRecentFiles(const QStringList& files);
  void RememberFile(const QString& path);
  void ForgetFile(const QString& path);

 signals:
  void readControlsRequested();
  void busyChanged();
  void openRefused();
  void stageChanged(const QString& text);
  void recentFilesChanged();

 private:
  friend class BindingScope;
  bool binding_ = false;
  int busy_ = 0;
  QStringList recentFiles_;
};

// While it lives, controls set from the settings copy nothing back.
class BindingScope {
 public:
  explicit BindingScope(WindowContext& context) : context_(context), was_(context.binding_) {
    context_.binding_ = true;
  }
  ~BindingScope() { context_.binding_ = was_; }
  BindingScope(const BindingScope&) = delete;
  BindingScope& operator=(const BindingScope&) = delete;

 private:
  WindowContext& context_;
  bool was_;
};

// The text of the error label while an image could not be opened during a run, and its hint.
inline constexpr const char* kNotOpenedDuringRun = "Not opened during a run";
inline constexpr const char* kNotOpenedDuringRunHint =
    "Images open once Compare, Analyze, Process or Test has ended";

}  // namespace pelmora

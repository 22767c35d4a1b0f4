// TForm1: the main window. It composes the left column and the five tab pages, each of which
// owns its controls and handlers, routes the menu to their commands and the core's
// notifications to the part that shows them, binds the option controls to the session's
// settings through the pages, and runs the start-up and the end (settings written once).
#pragma once

#include <memory>

#include <QMainWindow>
#include <QSet>
#include <QStringList>

#include "app/user_dialogs.h"
#include "base/analysis_host.h"

class QAction;
class QKeyEvent;
class QLabel;
class QMenu;
class QMimeData;
class QProgressBar;
class QTabWidget;
class QTimer;

namespace pelmora {

class AnalysisPage;
class AnalysisSession;
class BatchJournal;
class BatchPage;
class BatchRunner;
class ConvertersPage;
class GraphChart;
class ImagesPage;
class LeftColumn;
class OptionsPage;
class TextViewer;
class WindowContext;
class WindowHost;

class TForm1 final : public QMainWindow {
  Q_OBJECT

 public:
  // Builds the window and runs the start-up steps (settings, converter list, graph series, the
  // command-line check). `arguments` are the command-line arguments after the program's name.
  TForm1(UserDialogs& dialogs, const QStringList& arguments, QWidget* parent = nullptr);
  ~TForm1() override;

  AnalysisSession& Session() { return *session_; }
  BatchRunner& Batch() { return *batch_; }
  UserDialogs& Dialogs() { return dialogs_; }
  GraphChart& Chart();

  // The core reports a change (WindowHost::Notify).
  void HostNotify(HostEvent event, int index);
  // False once closing was asked for while a long operation ran: it winds down, then the
  // window closes. A batch run instead stops after its current file, as Stop does, so its
  // analysis of that file goes on to the end.
  bool StillRunning() const;
  // The window title changed as a progress line: its phrase after the program's name is the
  // stage shown in the status bar ("analyzing int JPG 44..."), a bare "NN%" the progress.
  void ShowTitleProgress(const QString& title);
  // The count of a running analysis (candidates finished) or batch (files finished) in the
  // status bar's progress bar; it replaces the bar's percentage and busy indicator until the
  // long operation ends.
  void ShowProgressCount(int done, int total);
  // What a drop at `position` (window coordinates) would do: open the file as Image 1 or
  // Image 2, or list a folder on the Batch tab; nothing for anything else.
  enum class DropAction { None, Image1, Image2, BatchFolder };
  DropAction DropActionFor(const QMimeData* mime, const QPoint& position,
                           Qt::KeyboardModifiers modifiers) const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildMenu();
  void BuildStatusBar();
  void ShowRecentFiles();
  void OpenRecentFile(const QString& path);
  void FitWindowAroundPages();
  void ApplyWindowPlacement();
  void StoreWindowPlacement();
  void ForwardKeysAndMouse();

  // The option controls are the settings: ShowSettings puts the session's settings into every
  // page's controls (at start-up, after the core replaced an invalid text, after "To
  // defaults"), and ReadControls copies them back whenever one of them changes, so the core
  // always reads what the window shows.
  void ShowSettings();
  void ReadControls();
  // The commands that cannot act during a long operation are disabled for its length.
  void UpdateCommandEnabling();

  // The Images tab's keyboard commands, while that tab is shown.
  bool FormKeyDown(QKeyEvent* event);
  void ActionImagesExecute(int page);
  void ActionHelpExecute();
  void ShowHelpFor(QWidget* focused);
  void ShowManual(int context);
  void ButtonAboutClick();
  void Timer1Timer();
  void LongOperationsChanged();

  UserDialogs& dialogs_;
  QStringList arguments_;
  std::unique_ptr<WindowHost> host_;
  std::unique_ptr<AnalysisSession> session_;
  std::unique_ptr<BatchRunner> batch_;
  std::unique_ptr<BatchJournal> batchJournal_;
  std::unique_ptr<WindowContext> context_;
  bool closePending_ = false;
  bool settingsWritten_ = false;

  QAction* actionOpen1_ = nullptr;
  QAction* actionOpen2_ = nullptr;
  QAction* actionSave_ = nullptr;
  QAction* actionCompare_ = nullptr;
  QAction* actionAnalyze_ = nullptr;
  QAction* viewActions_[5] = {};
  QMenu* recentFilesMenu_ = nullptr;
  QLabel* statusLabel_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  bool progressCounted_ = false;  // the bar shows a count (ShowProgressCount)
  bool busyCursor_ = false;
  TextViewer* help_ = nullptr;

  LeftColumn* leftColumn_ = nullptr;
  QTabWidget* pageControl_ = nullptr;
  ImagesPage* imagesPage_ = nullptr;
  AnalysisPage* analysisPage_ = nullptr;
  ConvertersPage* convertersPage_ = nullptr;
  BatchPage* batchPage_ = nullptr;
  OptionsPage* optionsPage_ = nullptr;
  QWidget* tabSheets_[5] = {};

  QTimer* timer1_ = nullptr;
  QSet<QObject*> keyForwarders_;  // controls whose keys FormKeyDown sees first
};

}  // namespace pelmora

// TForm1: creation in the order of the program's start-up, the window's placement, the
// deferred command-line load, the routing of the host's notifications, keys and the settings
// binding to the parts, and the end (settings written once).
#include "app/main_window.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include "analysis/analysis_session.h"
#include "analysis/settings.h"
#include "app/analysis_page.h"
#include "app/batch_page.h"
#include "app/converters_page.h"
#include "app/file_names.h"
#include "app/images_page.h"
#include "app/left_column.h"
#include "app/open_dialog_filters.h"
#include "app/options_page.h"
#include "app/window_context.h"
#include "app/window_host.h"
#include "app/window_settings.h"
#include "base/user_messages.h"
#include "batch/batch_journal.h"
#include "batch/batch_run.h"
#include "platform/file_util.h"
#include "platform/program_folder.h"

namespace pelmora {

TForm1::TForm1(UserDialogs& dialogs, const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), dialogs_(dialogs), arguments_(arguments) {
  setObjectName("Form1");
  setWindowTitle("Pelmora");
  host_ = std::make_unique<WindowHost>(*this);
  session_ = std::make_unique<AnalysisSession>(*host_);
  batch_ = std::make_unique<BatchRunner>(*session_, *host_);
  // The batch keeps its record in the output folder, as on the command line: a rerun passes
  // over what was done and never takes its own results for inputs.
  batchJournal_ = std::make_unique<BatchJournal>(*session_);
  BatchRunHooks journalHooks = batchJournal_->Hooks(*batch_);
  journalHooks.runEnded = [this, closeJournal = journalHooks.runEnded] {
    closeJournal();
    if (batchJournal_->busy())
      host_->ShowMessage("Another batch is working on this output folder (its journal " +
                         Quoted(batchJournal_->path()) +
                         " is in use). Process it again when that batch has finished.");
    else if (!batchJournal_->error().empty())
      host_->ShowMessage("The batch stopped: " + batchJournal_->error() + ".");
  };
  batch_->SetHooks(std::move(journalHooks));
  context_ = std::make_unique<WindowContext>(dialogs_, *host_, *session_, *batch_);
  {
    // The controls take the settings' values once they are read; until then nothing is copied
    // back.
    BindingScope binding(*context_);
    FileDialogState& openImage = context_->openImageDialog;
    openImage.title = "Open image";
    openImage.filters = ImageOpenFilters();
    openImage.filterIndex = kAllImageFormatsFilter;
    context_->converterDialog.title = "Choose converter";
    // Programs here carry no ".exe"; every file may be one.
    context_->converterDialog.filters = QStringList{"All files (*)"};
    context_->saveDialog.title = "Save the best choice";
    context_->saveDialog.filters = QStringList{"All files (*)"};

    BuildMenu();
    BuildStatusBar();
    pageControl_ = new QTabWidget;
    pageControl_->setObjectName("PageControl1");
    pageControl_->setFocusPolicy(Qt::NoFocus);
    imagesPage_ = new ImagesPage(*context_);
    analysisPage_ = new AnalysisPage(*context_);
    convertersPage_ = new ConvertersPage(*context_);
    batchPage_ = new BatchPage(*context_);
    optionsPage_ = new OptionsPage(*context_);
    const char* captions[5] = {"Images", "Analysis", "Converters", "Batch", "Options"};
    QWidget* pages[5] = {imagesPage_, analysisPage_, convertersPage_, batchPage_, optionsPage_};
    for (int i = 0; i < 5; ++i) {
      tabSheets_[i] = pages[i];
      pages[i]->setObjectName(QString("TabSheet%1").arg(i + 1));
      pageControl_->addTab(pages[i], captions[i]);
    }
    statusBar()->addPermanentWidget(imagesPage_->ZoomLabel());
    connect(pageControl_, &QTabWidget::currentChanged, this, [this](int index) {
      if (index >= 0 && index < 5) viewActions_[index]->setChecked(true);
      imagesPage_->ZoomLabel()->setVisible(index == 0);
    });
    leftColumn_ = new LeftColumn(*context_);

    auto* central = new QWidget;
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(leftColumn_);
    layout->addWidget(pageControl_, 1);
    setCentralWidget(central);

    connect(context_.get(), &WindowContext::readControlsRequested, this, &TForm1::ReadControls);
    connect(context_.get(), &WindowContext::busyChanged, this, &TForm1::LongOperationsChanged);
    connect(context_.get(), &WindowContext::openRefused, leftColumn_, &LeftColumn::ShowOpenRefused);
    connect(context_.get(), &WindowContext::stageChanged, statusLabel_, &QLabel::setText);
    connect(context_.get(), &WindowContext::recentFilesChanged, this, &TForm1::ShowRecentFiles);
    connect(convertersPage_, &ConvertersPage::graphChanged, analysisPage_,
            &AnalysisPage::ShowGraph);
    connect(convertersPage_, &ConvertersPage::openImage1Requested, leftColumn_,
            &LeftColumn::Button1Click);

    timer1_ = new QTimer(this);
    timer1_->setObjectName("Timer1");
    timer1_->setSingleShot(true);
    timer1_->setInterval(8);
    connect(timer1_, &QTimer::timeout, this, &TForm1::Timer1Timer);
    ForwardKeysAndMouse();

    // Start-up, in the program's order: the first tab, the window fitted around the pages,
    // then the settings (with "TmpImg", the converter list and its graph series, the point
    // series and the label options), then the command line.
    pageControl_->setCurrentIndex(0);
    FitWindowAroundPages();
    session_->LoadSettingsFile(SettingsFilePath());
    ShowSettings();
    context_->SetRecentFiles(ReadWindowSettings(SettingsFilePath()).recentFiles);
  }
  setAcceptDrops(true);
  ApplyWindowPlacement();
  imagesPage_->ShowImageRow(1);
  imagesPage_->ShowImageRow(2);
  leftColumn_->ShowDisplay();
  UpdateCommandEnabling();
  analysisPage_->ShowGraph();
  batchPage_->ShowBatchCounters();

  if (!arguments_.isEmpty()) {
    const std::string path = ToFileSystem(arguments_.front());
    if (FileExists(path))
      timer1_->start();
    else
      dialogs_.ShowMessage(this, QString::fromStdString(FileNotExistsMessage(path)));
  }
}

TForm1::~TForm1() {
  // The pages refer to the context, the context to the batch runner and the session, and both
  // of those to the host.
  delete takeCentralWidget();
  context_.reset();
  batch_.reset();
  session_.reset();
}

GraphChart& TForm1::Chart() { return analysisPage_->Chart(); }

void TForm1::FitWindowAroundPages() {
  resize(572, 387);
  if (QLayout* own = layout()) own->activate();
  const QSize fitted = size().expandedTo(minimumSizeHint());
  resize(fitted);
  QApplication::processEvents();
  setMinimumSize(fitted);
}

void TForm1::ApplyWindowPlacement() {
  const Settings& s = session_->settings();
  if (s.windowState == "wsMaximized") {
    // The bounds it returns to when it is no longer maximized.
    if (const std::optional<QRect> normal = ReadWindowSettings(SettingsFilePath()).normalGeometry)
      setGeometry(QRect(normal->topLeft(), normal->size().expandedTo(minimumSize())));
    setWindowState(Qt::WindowMaximized);
    return;
  }
  if (s.windowPositionStored) {
    move(s.left, s.top);
    // Never below the size the start-up fitting found.
    resize(QSize(s.width, s.height).expandedTo(minimumSize()));
  } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  if (s.windowState == "wsMinimized") setWindowState(Qt::WindowMinimized);
}

void TForm1::StoreWindowPlacement() {
  Settings& s = session_->settings();
  if (isMaximized())
    s.windowState = "wsMaximized";
  else if (isMinimized())
    s.windowState = "wsMinimized";
  else
    s.windowState = "wsNormal";
  // The bounds the window returns to when it is neither maximized nor minimized.
  const QRect normal = (isMaximized() || isMinimized()) ? normalGeometry() : geometry();
  const QPoint corner = (isMaximized() || isMinimized()) ? normal.topLeft() : pos();
  s.left = corner.x();
  s.top = corner.y();
  s.width = normal.width();
  s.height = normal.height();
}

void TForm1::ShowSettings() {
  BindingScope binding(*context_);
  const Settings& s = session_->settings();
  context_->openImageDialog.initialDir = FromFileSystem(s.openDialogDir);
  context_->openImageDialog.filterIndex = s.openDialogFilterIndex;
  context_->saveDialog.initialDir = FromFileSystem(s.saveDialogDir);
  analysisPage_->ShowSettings(s);
  convertersPage_->ShowSettings(s);
  imagesPage_->ShowSettings(s);
  optionsPage_->ShowSettings(s);
  batchPage_->ShowSettings(s);
}

void TForm1::ReadControls() {
  if (context_->Binding()) return;
  Settings& s = session_->settings();
  analysisPage_->ReadControls(s);
  convertersPage_->ReadControls(s);
  imagesPage_->ReadControls(s);
  optionsPage_->ReadControls(s);
  batchPage_->ReadControls(s);
}

void TForm1::UpdateCommandEnabling() {
  const bool idle = !context_->Busy();
  const bool save = session_->Display().saveEnabled;
  // Analyze is also the Stop of a running analysis.
  const bool analyze = idle || session_->AnalysisRunning();
  for (QAction* action : {actionOpen1_, actionOpen2_, actionCompare_}) action->setEnabled(idle);
  actionSave_->setEnabled(idle && save);
  actionAnalyze_->setEnabled(analyze);
  recentFilesMenu_->setEnabled(idle && !context_->RecentFiles().isEmpty());
  leftColumn_->EnableCommands(idle, save, analyze);
  imagesPage_->EnableCommands(idle);
  convertersPage_->EnableCommands(idle);
  batchPage_->EnableCommands();
}

// A busy cursor and the progress bar while any long operation runs.
void TForm1::LongOperationsChanged() {
  UpdateCommandEnabling();
  const bool busy = context_->Busy();
  if (busy && !busyCursor_) {
    QApplication::setOverrideCursor(Qt::BusyCursor);
    busyCursor_ = true;
    progressBar_->setRange(0, 0);
    progressBar_->setTextVisible(false);
    progressBar_->show();
    progressCounted_ = false;
  } else if (!busy && busyCursor_) {
    QApplication::restoreOverrideCursor();
    busyCursor_ = false;
    // The bar keeps its last count while hidden.
    progressBar_->hide();
    progressCounted_ = false;
    statusLabel_->clear();
  }
  if (!busy && closePending_) QTimer::singleShot(0, this, &QWidget::close);
}

void TForm1::BuildStatusBar() {
  statusLabel_ = new QLabel;
  statusLabel_->setObjectName("LabelStatus");
  progressBar_ = new QProgressBar;
  progressBar_->setObjectName("ProgressBarStatus");
  progressBar_->setMaximumWidth(220);
  progressBar_->hide();
  statusBar()->setObjectName("StatusBar1");
  statusBar()->addWidget(statusLabel_, 1);
  statusBar()->addPermanentWidget(progressBar_);
}

void TForm1::ShowTitleProgress(const QString& title) {
  if (!context_->Busy()) return;
  const QString name = QApplication::applicationName();
  QString phrase = title.startsWith(name) ? title.mid(name.size()) : title;
  phrase = phrase.trimmed();
  if (phrase.startsWith(':')) phrase = phrase.mid(1).trimmed();
  if (phrase.isEmpty()) return;
  static const QRegularExpression percent("^(\\d+)%$");
  const QRegularExpressionMatch match = percent.match(phrase);
  if (match.hasMatch()) {
    if (!progressCounted_) {
      progressBar_->setRange(0, 100);
      progressBar_->setValue(match.captured(1).toInt());
    }
    return;
  }
  phrase[0] = phrase[0].toUpper();
  statusLabel_->setText(phrase);
}

void TForm1::ShowProgressCount(int done, int total) {
  if (!context_->Busy()) return;
  progressCounted_ = true;
  progressBar_->setRange(0, std::max(0, total));
  progressBar_->setValue(std::clamp(done, 0, std::max(0, total)));
  progressBar_->setFormat("%v of %m");
  progressBar_->setTextVisible(true);
}

void TForm1::Timer1Timer() {
  timer1_->stop();
  ActionImagesExecute(1);
  QApplication::processEvents();
  context_->OpenImage(1, arguments_.front(), true);
  show();
  if (session_->settings().clAnalyze) leftColumn_->ButtonAnalyzeClick();
}

void TForm1::HostNotify(HostEvent event, int index) {
  switch (event) {
    case HostEvent::Image1Changed:
    case HostEvent::Image1Loaded:
      imagesPage_->ShowImage(1);
      imagesPage_->ShowImageRow(1);
      if (event == HostEvent::Image1Loaded) imagesPage_->ImageLoaded(1);
      break;
    case HostEvent::Image2Changed:
    case HostEvent::Image2Loaded:
      imagesPage_->ShowImage(2);
      imagesPage_->ShowImageRow(2);
      if (event == HostEvent::Image2Loaded) imagesPage_->ImageLoaded(2);
      break;
    case HostEvent::GraphCleared:
    case HostEvent::GraphChanged: analysisPage_->ShowGraph(); break;
    case HostEvent::DisplayChanged:
      leftColumn_->ShowDisplay();
      UpdateCommandEnabling();
      break;
    case HostEvent::OptionsChanged: ShowSettings(); break;
    case HostEvent::ShowImagesPage: ActionImagesExecute(0); break;
    case HostEvent::ShowAnalysisPage: ActionImagesExecute(1); break;
    case HostEvent::BatchListChanged: batchPage_->ShowBatchList(index); break;
    case HostEvent::BatchCountersChanged: batchPage_->ShowBatchCounters(); break;
  }
}

bool TForm1::StillRunning() const { return !closePending_ || batch_->Running(); }

void TForm1::closeEvent(QCloseEvent* event) {
  if (context_->Busy()) {
    // The running command winds down first; then the window closes (LongOperationsChanged).
    closePending_ = true;
    if (batch_->Running()) {
      // As Stop does: the file being analysed is finished, the next ones are not touched.
      if (batch_->ProcessEnabled()) batch_->Process();
    } else if (session_->AnalysisRunning()) {
      session_->Analyze();
    }
    event->ignore();
    return;
  }
  if (!settingsWritten_) {
    settingsWritten_ = true;
    ReadControls();
    StoreWindowPlacement();
    Settings& s = session_->settings();
    s.openDialogFilterIndex = context_->openImageDialog.filterIndex;
    SaveSettings(SettingsFilePath(), s, host_.get());
    WindowSettings extra;
    extra.normalGeometry = (isMaximized() || isMinimized()) ? normalGeometry() : geometry();
    extra.recentFiles = context_->RecentFiles();
    WriteWindowSettings(SettingsFilePath(), extra);
  }
  event->accept();
}

// Keys that the window handles for its controls: the keyboard commands of the Images tab
// reach it from the controls that forward their keys; mouse moves over the window's frame
// clear the colour readout.
void TForm1::ForwardKeysAndMouse() {
  QList<QWidget*> keyed = leftColumn_->KeyForwardingControls();
  keyed << imagesPage_->KeyForwardingControls() << batchPage_->KeyForwardingControls()
        << analysisPage_->KeyForwardingControls() << convertersPage_->KeyForwardingControls();
  for (QWidget* widget : keyed) {
    keyForwarders_.insert(widget);
    widget->installEventFilter(this);
  }
  centralWidget()->setMouseTracking(true);
  centralWidget()->installEventFilter(this);
  setMouseTracking(true);
}

bool TForm1::FormKeyDown(QKeyEvent* event) {
  return pageControl_->currentIndex() == 0 && imagesPage_->FormKeyDown(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // A key the command uses is taken here; any other goes on to the control.
  if (event->type() == QEvent::KeyPress && keyForwarders_.contains(watched) &&
      FormKeyDown(static_cast<QKeyEvent*>(event)))
    return true;
  if (event->type() == QEvent::MouseMove && watched == centralWidget())
    imagesPage_->FormMouseMove();
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  if (!FormKeyDown(event)) QMainWindow::keyPressEvent(event);
}

// Image files dropped on the left half open as Image 1, on the right half (or with Shift) as
// Image 2; a folder dropped while the Batch tab is shown becomes its input folder.
TForm1::DropAction TForm1::DropActionFor(const QMimeData* mime, const QPoint& position,
                                         Qt::KeyboardModifiers modifiers) const {
  if (!mime || !mime->hasUrls() || mime->urls().isEmpty()) return DropAction::None;
  const QUrl url = mime->urls().constFirst();
  if (!url.isLocalFile()) return DropAction::None;
  const QFileInfo dropped(url.toLocalFile());
  if (dropped.isDir()) {
    const bool batchShown = pageControl_->currentIndex() == 3;
    return batchShown && !batch_->Running() ? DropAction::BatchFolder : DropAction::None;
  }
  if (!dropped.isFile()) return DropAction::None;
  const bool second = (modifiers & Qt::ShiftModifier) || position.x() >= width() / 2;
  return second ? DropAction::Image2 : DropAction::Image1;
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (DropActionFor(event->mimeData(), event->position().toPoint(), event->modifiers()) !=
      DropAction::None)
    event->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
  if (DropActionFor(event->mimeData(), event->position().toPoint(), event->modifiers()) !=
      DropAction::None)
    event->acceptProposedAction();
  else
    event->ignore();
}

void TForm1::dropEvent(QDropEvent* event) {
  const DropAction action =
      DropActionFor(event->mimeData(), event->position().toPoint(), event->modifiers());
  if (action == DropAction::None) return;
  event->acceptProposedAction();
  const QString path = event->mimeData()->urls().constFirst().toLocalFile();
  // Handled once the drag has ended: the read is a long operation of its own.
  QTimer::singleShot(0, this, [this, action, path] {
    if (action == DropAction::BatchFolder)
      batchPage_->UseInputFolder(path);
    else
      context_->OpenImage(action == DropAction::Image1 ? 1 : 2, path, true);
  });
}

}  // namespace pelmora

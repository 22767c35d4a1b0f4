// TForm1: creation in the order of the program's start-up, the window's placement, the
// deferred command-line load, the host's notifications, and the end (settings written once).
#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "analysis/analysis_session.h"
#include "analysis/settings.h"
#include "analysis/user_messages.h"
#include "app/graph_chart.h"
#include "app/image_view.h"
#include "app/open_dialog_filters.h"
#include "app/window_host.h"
#include "batch/batch_run.h"
#include "platform/file_util.h"
#include "platform/program_folder.h"

namespace pelmora {

TForm1::TForm1(UserDialogs& dialogs, const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), dialogs_(dialogs), arguments_(arguments) {
  setObjectName("Form1");
  setWindowTitle("Pelmora");
  // The controls take the settings' values once they are read; until then nothing is copied
  // back.
  binding_ = true;
  host_ = std::make_unique<WindowHost>(*this);
  session_ = std::make_unique<AnalysisSession>(*host_);
  batch_ = std::make_unique<BatchRunner>(*session_, *host_);

  openDialog1_.title = "Open image";
  openDialog1_.filters = ImageOpenFilters();
  openDialog1_.filterIndex = kAllImageFormatsFilter;
  openDialog2_.title = "Choose converter";
  // Programs here carry no ".exe"; every file may be one.
  openDialog2_.filters = QStringList{"All files (*)"};
  saveDialog1_.title = "Save the best choice";
  saveDialog1_.filters = QStringList{"All files (*)"};

  BuildMenu();
  pageControl_ = new QTabWidget;
  pageControl_->setObjectName("PageControl1");
  pageControl_->setFocusPolicy(Qt::NoFocus);
  const char* captions[5] = {"Images", "Analysis", "Converters", "Batch", "Options"};
  QWidget* pages[5] = {BuildImagesPage(), BuildAnalysisPage(), BuildConvertersPage(),
                       BuildBatchPage(), BuildOptionsPage()};
  for (int i = 0; i < 5; ++i) {
    tabSheets_[i] = pages[i];
    pages[i]->setObjectName(QString("TabSheet%1").arg(i + 1));
    pageControl_->addTab(pages[i], captions[i]);
  }
  connect(pageControl_, &QTabWidget::currentChanged, this, [this](int index) {
    if (index >= 0 && index < 5) viewActions_[index]->setChecked(true);
  });

  auto* central = new QWidget;
  auto* layout = new QHBoxLayout(central);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(BuildLeftColumn());
  layout->addWidget(pageControl_, 1);
  setCentralWidget(central);

  timer1_ = new QTimer(this);
  timer1_->setObjectName("Timer1");
  timer1_->setSingleShot(true);
  timer1_->setInterval(8);
  connect(timer1_, &QTimer::timeout, this, &TForm1::Timer1Timer);
  ForwardKeysAndMouse();

  // Start-up, in the program's order: the first tab, the window fitted around the pages, then
  // the settings (with "TmpImg", the converter list and its graph series, the point series and
  // the label options), then the command line.
  pageControl_->setCurrentIndex(0);
  FitWindowAroundPages();
  session_->LoadSettingsFile(SettingsFilePath());
  ShowSettings();
  binding_ = false;
  ApplyWindowPlacement();
  ShowImageRow(1);
  ShowImageRow(2);
  ShowDisplay();
  ShowGraph();
  ShowBatchCounters();

  if (!arguments_.isEmpty()) {
    const std::string path = arguments_.front().toStdString();
    if (FileExists(path))
      timer1_->start();
    else
      dialogs_.ShowMessage(this, QString::fromStdString(FileNotExistsMessage(path)));
  }
}

TForm1::~TForm1() {
  // The batch runner refers to the session, and both to the host.
  batch_.reset();
  session_.reset();
}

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

void TForm1::Timer1Timer() {
  timer1_->stop();
  ActionImagesExecute(1);
  QApplication::processEvents();
  session_->LoadImage1(arguments_.front().toStdString());
  show();
  if (session_->settings().clAnalyze) ButtonAnalyzeClick();
}

void TForm1::HostNotify(HostEvent event, int index) {
  switch (event) {
    case HostEvent::Image1Changed:
      ShowImage(1);
      ShowImageRow(1);
      break;
    case HostEvent::Image1Loaded:
      ShowImage(1);
      ShowImageRow(1);
      // A singular view showing Image 2 returns to both images.
      if (toolButtonSingular_->isChecked() && toolButtonIm2_->isChecked()) {
        toolButtonSingular_->setChecked(false);
        ToolButtonSingularClick();
      }
      break;
    case HostEvent::Image2Changed:
      ShowImage(2);
      ShowImageRow(2);
      break;
    case HostEvent::Image2Loaded:
      ShowImage(2);
      ShowImageRow(2);
      if (toolButtonSingular_->isChecked() && toolButtonIm1_->isChecked()) {
        toolButtonSingular_->setChecked(false);
        ToolButtonSingularClick();
      }
      break;
    case HostEvent::GraphCleared:
    case HostEvent::GraphChanged:
      ShowGraph();
      break;
    case HostEvent::DisplayChanged:
      ShowDisplay();
      break;
    case HostEvent::OptionsChanged:
      ShowSettings();
      break;
    case HostEvent::ShowImagesPage:
      ActionImagesExecute(0);
      break;
    case HostEvent::ShowAnalysisPage:
      ActionImagesExecute(1);
      break;
    case HostEvent::BatchListChanged:
      ShowBatchList(index);
      break;
    case HostEvent::BatchCountersChanged:
      ShowBatchCounters();
      break;
  }
}

void TForm1::EndLongOperation() {
  if (busy_ > 0) --busy_;
  if (busy_ == 0 && closePending_) QTimer::singleShot(0, this, &QWidget::close);
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (busy_ > 0) {
    // The running command winds down first (StillRunning turns false); then the window closes.
    closePending_ = true;
    if (session_->AnalysisRunning()) session_->Analyze();
    event->ignore();
    return;
  }
  if (!settingsWritten_) {
    settingsWritten_ = true;
    ReadControls();
    StoreWindowPlacement();
    Settings& s = session_->settings();
    s.openDialogFilterIndex = openDialog1_.filterIndex;
    SaveSettings(SettingsFilePath(), s, host_.get());
  }
  event->accept();
}

}  // namespace pelmora

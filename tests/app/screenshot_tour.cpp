// pelmora_screenshots FOLDER [IMAGE]: the README's screenshots, taken from the real window.
// The window starts as the program does (IMAGE as its command line), waits until its start-up
// work (the command-line image and its analysis) is done, saves the Images, Analysis and
// Converters tabs, shrinks to the size a first start gives it and saves the Analysis tab once
// more, runs the batch of its settings at the first size, saves the Batch tab, and closes.
// scripts/screenshots.sh builds it on demand and runs it under xvfb-run.
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "analysis/analysis_session.h"
#include "app/image_view.h"
#include "app/main_window.h"
#include "app/user_dialogs.h"
#include "batch/batch_run.h"

namespace {

using pelmora::TForm1;

void SaveTab(TForm1& window, int page, const QString& path) {
  window.findChild<QTabWidget*>("PageControl1")->setCurrentIndex(page);
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  if (!window.grab().save(path)) qWarning("could not write %s", qPrintable(path));
}

// The pointer over the middle of Image 1, as the colour readout shows it.
void PointAtImage1(TForm1& window) {
  auto* view = window.findChild<pelmora::TpelImageCtrl*>("pelImageCtrl1");
  if (!view || !view->HasImage()) return;
  const QSize picture = view->ImageSize();
  const QPoint at = view->ViewportPointOf(picture.width() / 2, picture.height() / 2);
  QMouseEvent move(QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &move);
}

void TakeScreenshots(TForm1& window, const QString& folder) {
  QDir().mkpath(folder);
  const QDir out(folder);
  window.findChild<QTabWidget*>("PageControl1")->setCurrentIndex(0);
  PointAtImage1(window);
  SaveTab(window, 0, out.filePath("images.png"));
  SaveTab(window, 1, out.filePath("analysis.png"));
  SaveTab(window, 2, out.filePath("converters.png"));
  const QSize size = window.size();
  window.resize(window.minimumSize());
  SaveTab(window, 1, out.filePath("analysis-first-start.png"));
  window.resize(size);
  window.findChild<QTabWidget*>("PageControl1")->setCurrentIndex(3);
  window.findChild<QPushButton*>("ButtonProcess")->click();
  SaveTab(window, 3, out.filePath("batch.png"));
  window.close();
}

// The command-line image is loaded 8 ms after start and analysed right away; the tour starts
// once nothing has run for three polls.
void StartTour(TForm1& window, const QString& folder) {
  auto* poll = new QTimer(&window);
  poll->setInterval(200);
  QObject::connect(poll, &QTimer::timeout, &window, [&window, folder, poll, waited = 0]() mutable {
    const bool busy = window.Session().AnalysisRunning() || window.Batch().Running() ||
                      window.findChild<QTimer*>("Timer1")->isActive();
    if (busy) waited = 0;
    if (busy || ++waited < 3) return;
    poll->stop();
    TakeScreenshots(window, folder);
  });
  poll->start();
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Pelmora");
  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  if (arguments.isEmpty()) {
    std::fprintf(stderr, "usage: pelmora_screenshots FOLDER [IMAGE]\n");
    return 2;
  }
  const QString folder = arguments.takeFirst();
  pelmora::QtUserDialogs dialogs;
  TForm1 window(dialogs, arguments);
  window.show();
  StartTour(window, folder);
  return QApplication::exec();
}

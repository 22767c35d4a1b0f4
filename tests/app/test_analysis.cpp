// Analyze from the window: a run to its end (best choice, boxes, size line, graph points with
// their labels, Image 2 and its row), Stop, a large image that keeps the window responsive,
// Save of internal and external results, the reduction's title, invalid option texts, and the
// graph's zoom.
#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include "analysis/analysis_session.h"
#include "analysis/graph_model.h"
#include "app/graph_chart.h"
#include "app/image_view.h"
#include "app_fixture.h"

using namespace pelmora;

namespace {

QString Text(QWidget* window, const char* name) {
  if (auto* label = window->findChild<QLabel*>(name)) return label->text();
  return Child<QLineEdit>(window, name)->text();
}

QString Cell(QWidget* window, int row, int column) {
  return Child<QTreeWidget>(window, "ListView1")->topLevelItem(row - 1)->text(column);
}

void OpenImage1(TForm1& window, ScriptedDialogs& dialogs, const QString& path) {
  dialogs.openAnswers << path;
  Click(Child<QPushButton>(&window, "Button1"));
}

void Analyze(TForm1& window) { Click(Child<QPushButton>(&window, "ButtonAnalyze")); }

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList Sorted(QStringList list) {
  list.sort();
  return list;
}

// One external converter, ImageMagick writing a JPEG at quality 95 (no quality range): on a smooth
// picture its result keeps more than 99 % and wins.
const char* kJpegConverterOnly =
    "[Analyze]\nWebPCheck=0\nAVIFCheck=0\nJXLCheck=0\nJpgCheck=0\nGifCheck=0\nPngCheck=0\n"
    "[Converters]\nConvertersCount=1\nName1=IM\nExtension1=jpg\nFileName1=/usr/bin/convert\n"
    "Parameters1=<InputFile> -quality 95 <OutputFile>\nColor1=40191\nChecked1=1\n";

}  // namespace

class AnalysisTest : public QObject {
  Q_OBJECT

 private slots:
  void analyzeToTheEnd();
  void stopDuringARun();
  void largeImageStaysResponsive();
  void saveInternalResult();
  void saveExternalResultOnce();
  void reductionTitleAndGreenBoxes();
  void invalidOptionTextsAreReplaced();
  void graphZoomPanAndDefaults();
  void failingConverterFillsTheErrorLabelAndLog();
  void closingDuringARunWaitsForItsEnd();
  void commandsThatCannotActAreDisabledDuringARun();
  void progressBarCountsTheCandidates();
  void converterOutputsShowAsImage2();
  void ssimCriterionInTheWindow();
};

void AnalysisTest::analyzeToTheEnd() {
  AppHome home;
  const QString image = home.Path("pattern.bmp");
  QVERIFY(WritePatternBmp(image, 96, 64));
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  OpenImage1(*window, dialogs, image);
  Analyze(*window);

  QCOMPARE(Child<QPushButton>(window.get(), "ButtonAnalyze")->text(), QString("Analyze"));
  QCOMPARE(Child<QTabWidget>(window.get(), "PageControl1")->currentIndex(), 1);
  QCOMPARE(window->windowTitle(), QString("Pelmora"));
  // The default run: the JPEG qualities and the formats coded through their libraries.
  const QString best = Text(window.get(), "LabelBestChoice");
  QVERIFY2(QRegularExpression("^(Int JPG|WebP|AVIF|JXL)_\\d+$").match(best).hasMatch(),
           qPrintable(best));
  QCOMPARE(Child<QLabel>(window.get(), "LabelBestChoice")->toolTip(), best);
  const QString rgb = Text(window.get(), "Edit1");
  QVERIFY(rgb.endsWith(" %"));
  QVERIFY(rgb.chopped(2).toDouble() >= 99);
  QVERIFY(Text(window.get(), "Edit2").endsWith(" %"));
  QVERIFY(
      QRegularExpression("^\\d+ %, \\d+ KB$").match(Text(window.get(), "LabelSize")).hasMatch());
  QVERIFY(Child<QPushButton>(window.get(), "ButtonSave")->isEnabled());

  // Sixteen JPEG qualities on the gray line, in ascending size; labels only with "JPEG labels".
  GraphChart& chart = window->Chart();
  const QList<QPointF> jpeg = chart.SeriesPoints(0);
  QCOMPARE(jpeg.size(), 16);
  for (int i = 1; i < jpeg.size(); ++i) QVERIFY(jpeg[i - 1].x() <= jpeg[i].x());
  QVERIFY(chart.VisibleLabels(0).isEmpty());
  Child<QCheckBox>(window.get(), "CheckBoxLabels")->setChecked(true);
  QStringList qualities;
  for (int q = 40; q < 100; q += 4) qualities << QString::number(q);
  qualities << "100";
  QCOMPARE(Sorted(chart.VisibleLabels(0)), Sorted(qualities));
  // The internal GIF as a gray single point.
  const int points = window->Session().Graph().OtherPointsIndex();
  QCOMPARE(chart.VisibleLabels(points), QStringList{"int GIF"});
  QCOMPARE(chart.SeriesPointColors(points), QList<QColor>{QColor(0x80, 0x80, 0x80)});
  QVERIFY(chart.TitleHtml().contains(kZoomHint));

  // The best result stored into Image 2, its row rewritten (no CRC for bytes held in memory).
  QVERIFY(Child<TpelImageCtrl>(window.get(), "pelImageCtrl2")->HasImage());
  QCOMPARE(Cell(window.get(), 2, 1), "Best: " + best);
  QCOMPARE(Cell(window.get(), 2, 3), QString("96"));
  QCOMPARE(Cell(window.get(), 2, 7), QString());
  QVERIFY(ReadText(home.Path("BestStat.log")).contains("=" + best));
  // Measured at full size: the column names no reduced size.
  QVERIFY(!Child<QLabel>(window.get(), "LabelBestPixelSize")->isVisible());
  QVERIFY(dialogs.messages.isEmpty());
}

void AnalysisTest::stopDuringARun() {
  AppHome home;
  const QString image = home.Path("pattern.bmp");
  QVERIFY(WritePatternBmp(image, 96, 64));
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  OpenImage1(*window, dialogs, image);
  auto* button = Child<QPushButton>(window.get(), "ButtonAnalyze");
  QString captionWhileRunning, captionAfterStop;
  bool stillRunningAfterStop = false;
  // Served by the run's first event pump.
  QTimer::singleShot(0, window.get(), [&] {
    captionWhileRunning = button->text();
    Click(button);
    captionAfterStop = button->text();
    stillRunningAfterStop = window->Session().AnalysisRunning();
  });
  Analyze(*window);
  QCOMPARE(captionWhileRunning, QString("Stop"));
  QCOMPARE(captionAfterStop, QString("Analyze"));
  QVERIFY(stillRunningAfterStop);  // the caption turns at once; the run ends at its next step
  QVERIFY(!window->Session().AnalysisRunning());
  QVERIFY(window->Chart().SeriesPoints(0).size() < 16);
  // A best choice is still named from what was measured.
  QVERIFY(Text(window.get(), "LabelBestChoice") != "...");
  QCOMPARE(button->text(), QString("Analyze"));
}

void AnalysisTest::largeImageStaysResponsive() {
  AppHome home;
  const QString image = home.Path("large.bmp");
  QVERIFY(WritePatternBmp(image, 4000, 3000));
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  // The file is read while the window goes on handling its events, with a busy cursor and the
  // stage in the status bar; the commands that would change the images wait.
  int loadTicks = 0;
  QString stageWhileLoading;
  bool busyCursor = false, openEnabled = true;
  QTimer loadTicker;
  loadTicker.setInterval(0);
  connect(&loadTicker, &QTimer::timeout, window.get(), [&] {
    if (++loadTicks > 1) return;
    stageWhileLoading = Text(window.get(), "LabelStatus");
    busyCursor =
        QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
    openEnabled = Child<QPushButton>(window.get(), "Button1")->isEnabled();
  });
  dialogs.openAnswers << image;
  QTimer::singleShot(0, window.get(), [&] { loadTicker.start(); });
  Click(Child<QPushButton>(window.get(), "Button1"));
  loadTicker.stop();
  QVERIFY2(loadTicks > 20, qPrintable(QString::number(loadTicks)));
  QCOMPARE(stageWhileLoading, QString("Loading large.bmp..."));
  QVERIFY(busyCursor);
  QVERIFY(!openEnabled);
  QCOMPARE(Cell(window.get(), 1, 3), QString("4000"));
  QVERIFY(!QApplication::overrideCursor());
  QVERIFY(Child<QPushButton>(window.get(), "Button1")->isEnabled());

  auto* view1 = Child<TpelImageCtrl>(window.get(), "pelImageCtrl1");
  auto* labelR = Child<QLabel>(window.get(), "LabelR");
  QTest::mouseMove(view1->viewport(), view1->ViewportPointOf(2000, 1500));
  QVERIFY(labelR->text() != "-");  // the readout works while idle
  QTest::mouseMove(Child<QToolBar>(window.get(), "ToolBarFit"), QPoint(2, 2));
  QCOMPARE(labelR->text(), QString("-"));

  // A ticker counts how often the window gets its events during the run; its first tick
  // moves the mouse over the picture and presses Stop.
  int ticks = 0;
  QString readoutWhileRunning;
  QTimer ticker;
  ticker.setInterval(0);
  connect(&ticker, &QTimer::timeout, window.get(), [&] {
    if (!window->Session().AnalysisRunning()) return;
    if (++ticks == 1) {
      QTest::mouseMove(view1->viewport(), view1->ViewportPointOf(100, 100));
      readoutWhileRunning = labelR->text();
      Click(Child<QPushButton>(window.get(), "ButtonAnalyze"));
    }
  });
  ticker.start();
  Analyze(*window);
  ticker.stop();
  QCOMPARE(readoutWhileRunning, QString("-"));
  // The reduction and its loss measure pump events row by row: many ticks after the Stop.
  QVERIFY2(ticks > 100, qPrintable(QString::number(ticks)));
  // Stop took effect at the next step: no JPEG quality was encoded.
  QVERIFY(window->Chart().SeriesPoints(0).isEmpty());
  QCOMPARE(Child<QPushButton>(window.get(), "ButtonAnalyze")->text(), QString("Analyze"));
  QVERIFY(window->Chart().TitleHtml().contains("Image was AutoResized to 25%."));
}

void AnalysisTest::saveInternalResult() {
  AppHome home(QString(kNoConverters) +
               "[Analyze]\nWebPCheck=0\nAVIFCheck=0\nJXLCheck=0\nGifCheck=0\nPngCheck=0\n");
  const QString image = home.Path("pattern.bmp");
  QVERIFY(WritePatternBmp(image, 96, 64));
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  OpenImage1(*window, dialogs, image);
  Analyze(*window);
  QVERIFY(Child<QPushButton>(window.get(), "ButtonSave")->isEnabled());
  const std::vector<uint8_t>& bytes = window->Session().Best().BestData;
  const QByteArray expected(reinterpret_cast<const char*>(bytes.data()),
                            static_cast<qsizetype>(bytes.size()));
  QVERIFY(!expected.isEmpty());

  // The dialog proposes Image 1's name with the result's extension; the extension typed is
  // replaced by the result's.
  dialogs.saveAnswers << home.Path("photo.bmp");
  Click(Child<QPushButton>(window.get(), "ButtonSave"));
  QCOMPARE(dialogs.fileDialogTitles.last(), QString("Save the best choice"));
  QCOMPARE(dialogs.proposedSaveNames.last(), home.Path("pattern.jpg"));
  QVERIFY(!QFile::exists(home.Path("photo.bmp")));
  QCOMPARE(FileBytes(home.Path("photo.jpg")), expected);

  // An existing file: No keeps it, Yes replaces it.
  WriteText(home.Path("photo.jpg"), "old");
  dialogs.saveAnswers << home.Path("photo.bmp");
  dialogs.answers << false;
  Click(Child<QPushButton>(window.get(), "ButtonSave"));
  QCOMPARE(dialogs.questions.last(),
           "The file \"" + home.Path("photo.jpg") + "\" already exists. Overwrite?");
  QCOMPARE(dialogs.messages, QStringList{"Saving canceled!"});
  QCOMPARE(FileBytes(home.Path("photo.jpg")), QByteArray("old"));
  dialogs.saveAnswers << home.Path("photo.bmp");
  dialogs.answers << true;
  // Then the folder chosen last.
  QCOMPARE(dialogs.proposedSaveNames.last(), home.Path("pattern.jpg"));
  window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(window.get()));
  QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);  // the menu's shortcut
  QCOMPARE(FileBytes(home.Path("photo.jpg")), expected);
  // Save stays available for the same result.
  QVERIFY(Child<QPushButton>(window.get(), "ButtonSave")->isEnabled());
}

void AnalysisTest::saveExternalResultOnce() {
  AppHome home(kJpegConverterOnly);
  const QString image = home.Path("pattern.bmp");
  QVERIFY(WritePatternBmp(image, 128, 128));
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  OpenImage1(*window, dialogs, image);
  Analyze(*window);
  QCOMPARE(Text(window.get(), "LabelBestChoice"), QString("IM JPG"));
  QCOMPARE(Text(window.get(), "LabelLastError"), QString("No errors"));
  // Stored into Image 2 from the best file, whose CRC-32 the row shows.
  QCOMPARE(Cell(window.get(), 2, 1), QString("Best: IM JPG"));
  QCOMPARE(Cell(window.get(), 2, 7).size(), 8);
  // In the session's own work folder inside TmpImg.
  const QString bestFile = QString::fromStdString(window->Session().Best().BestFilePath());
  QVERIFY(bestFile.startsWith(home.Path("TmpImg/run-")) && bestFile.endsWith("/Best.jpg"));
  const QByteArray bytes = FileBytes(bestFile);
  QVERIFY(!bytes.isEmpty());
  // The converter's point, in its own colour, labelled with its name.
  const int points = window->Session().Graph().OtherPointsIndex();
  QCOMPARE(window->Chart().VisibleLabels(points), QStringList{"IM JPG"});
  QCOMPARE(window->Chart().SeriesPointColors(points), QList<QColor>{QColor(0xFF, 0x9C, 0x00)});

  dialogs.saveAnswers << home.Path("kept.bmp");
  Click(Child<QPushButton>(window.get(), "ButtonSave"));
  QCOMPARE(FileBytes(home.Path("kept.jpg")), bytes);
  QVERIFY(!QFile::exists(bestFile));

  // The best file was moved: a second Save cannot rename it.
  dialogs.saveAnswers << home.Path("again.bmp");
  Click(Child<QPushButton>(window.get(), "ButtonSave"));
  QCOMPARE(dialogs.messages, QStringList{"Can't rename file \"" + bestFile + "\" to \"" +
                                         home.Path("again.jpg") + "\""});
  QVERIFY(!QFile::exists(home.Path("again.jpg")));
}

void AnalysisTest::reductionTitleAndGreenBoxes() {
  AppHome home(QString(kNoConverters) +
               "[Analyze]\nWebPCheck=0\nAVIFCheck=0\nJXLCheck=0\nGifCheck=0\nPngCheck=0\nJpgVar="
               "0\nJpgUserQuality=95\n");
  const QString image = home.Path("big.bmp");
  QVERIFY(WritePatternBmp(image, 2000, 1500));
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  QVERIFY(Child<QRadioButton>(window.get(), "RadioButtonFix")->isChecked());
  OpenImage1(*window, dialogs, image);
  Analyze(*window);
  QCOMPARE(window->Chart().SeriesPoints(0).size(), 1);
  const QString title = window->Chart().TitleHtml();
  QVERIFY2(title.contains("Image was AutoResized to 50%.  Lost about "), qPrintable(title));
  QVERIFY(title.contains("#008000"));
  QVERIFY(Text(window.get(), "LabelBestChoice").startsWith("Int JPG_95"));
  // The best result has the reduced size, and the left column says so.
  auto* pixelSize = Child<QLabel>(window.get(), "LabelBestPixelSize");
  QVERIFY(pixelSize->isVisible());
  QCOMPARE(pixelSize->text(), QString("1000 x 750, reduced"));
  QVERIFY(pixelSize->toolTip().contains("(2000 x 1500)"));
  auto* edit1 = Child<QLineEdit>(window.get(), "Edit1");
  QCOMPARE(edit1->palette().color(QPalette::Text), QColor(0, 0x80, 0));
  QVERIFY(edit1->toolTip().startsWith("Evaluated in relation to resized Image 1\nIn fact about "));
  QCOMPARE(Child<QLineEdit>(window.get(), "Edit2")->toolTip(),
           QString("Evaluated in relation to resized Image 1"));
  // Loading Image 1 again resets the boxes to the window-text colour.
  OpenImage1(*window, dialogs, image);
  QVERIFY(!pixelSize->isVisible());
  QCOMPARE(edit1->text(), QString("..."));
  QVERIFY(edit1->palette().color(QPalette::Text) != QColor(0, 0x80, 0));
}

void AnalysisTest::invalidOptionTextsAreReplaced() {
  AppHome home(
      QString(kNoConverters) +
      "[Analyze]\nWebPCheck=0\nAVIFCheck=0\nJXLCheck=0\nGifCheck=0\nPngCheck=0\nJpgVar=0\n");
  const QString image = home.Path("pattern.bmp");
  QVERIFY(WritePatternBmp(image, 32, 32));
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  OpenImage1(*window, dialogs, image);
  Child<QLineEdit>(window.get(), "EditFileSizeGain")->setText("lots");
  Child<QLineEdit>(window.get(), "EditUserSimilarity")->setText("abc");
  Child<QLineEdit>(window.get(), "EditCustomTargetX")->setText("0");
  Child<QRadioButton>(window.get(), "RadioButtonCustomSize")->setChecked(true);
  Analyze(*window);
  QCOMPARE(dialogs.messages,
           (QStringList{"Minimum file size gain = \"lots\" is not valid float. Switched to 0.",
                        "Custom Target X = \"0\" is not valid integer or zero. Fixed to auto.",
                        "User similarity = \"abc\" is not valid float. Fixed to 99."}));
  QCOMPARE(Text(window.get(), "EditFileSizeGain"), QString("0"));
  QCOMPARE(Text(window.get(), "EditUserSimilarity"), QString("99"));
  QCOMPARE(Text(window.get(), "EditCustomTargetX"), QString("1024"));
  QVERIFY(Child<QRadioButton>(window.get(), "RadioButtonAutoSize")->isChecked());
  QVERIFY(!Child<QLineEdit>(window.get(), "EditCustomTargetX")->isEnabled());

  // Equal axes refuse the run.
  dialogs.messages.clear();
  Child<QComboBox>(window.get(), "ComboBoxX")->setCurrentIndex(1);
  Child<QComboBox>(window.get(), "ComboBoxY")->setCurrentIndex(1);
  Analyze(*window);
  QCOMPARE(dialogs.messages, QStringList{"Incorrect X & Y axis"});
}

void AnalysisTest::graphZoomPanAndDefaults() {
  // A section without "JpgUserQuality" starts at its read default, 90: qualities 90 to 100.
  AppHome home(QString(kNoConverters) +
               "[Analyze]\nWebPCheck=0\nAVIFCheck=0\nJXLCheck=0\nGifCheck=0\nPngCheck=0\n");
  const QString image = home.Path("pattern.bmp");
  QVERIFY(WritePatternBmp(image, 96, 64));
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  OpenImage1(*window, dialogs, image);
  Analyze(*window);
  GraphChart& chart = window->Chart();
  const QRectF full = chart.ShownRange();
  for (const QPointF& p : chart.SeriesPoints(0)) QVERIFY(full.contains(p));

  // Left drag down and right zooms in; up and left undoes it.
  const QPoint from(chart.width() / 3, chart.height() / 3);
  const QPoint to(chart.width() * 2 / 3, chart.height() * 2 / 3);
  QTest::mousePress(chart.viewport(), Qt::LeftButton, {}, from);
  QTest::mouseMove(chart.viewport(), to);
  QTest::mouseRelease(chart.viewport(), Qt::LeftButton, {}, to);
  QVERIFY(chart.Zoomed());
  QVERIFY(chart.ShownRange().width() < full.width());
  const QRectF zoomed = chart.ShownRange();
  // Right drag moves the shown range without changing its size.
  QTest::mousePress(chart.viewport(), Qt::RightButton, {}, to);
  QTest::mouseMove(chart.viewport(), to + QPoint(40, 0));
  QTest::mouseRelease(chart.viewport(), Qt::RightButton, {}, to + QPoint(40, 0));
  QVERIFY(chart.ShownRange().left() < zoomed.left());
  QCOMPARE(chart.ShownRange().width(), zoomed.width());
  QTest::mousePress(chart.viewport(), Qt::LeftButton, {}, to);
  QTest::mouseMove(chart.viewport(), from);
  QTest::mouseRelease(chart.viewport(), Qt::LeftButton, {}, from);
  QVERIFY(!chart.Zoomed());
  QCOMPARE(chart.ShownRange(), full);

  // "To defaults" keeps the points; a new Image 1 clears them and the zoom.
  Child<QComboBox>(window.get(), "ComboBoxStep")->setCurrentIndex(0);
  Child<QCheckBox>(window.get(), "CheckBoxLabels")->setChecked(true);
  const int plotted = chart.SeriesPoints(0).size();
  Click(Child<QPushButton>(window.get(), "Button4"));
  QCOMPARE(Child<QComboBox>(window.get(), "ComboBoxStep")->currentText(), QString("4"));
  QVERIFY(!Child<QCheckBox>(window.get(), "CheckBoxLabels")->isChecked());
  QVERIFY(chart.VisibleLabels(0).isEmpty());
  QCOMPARE(chart.SeriesPoints(0).size(), plotted);
  chart.ZoomTo(QRectF(QPointF(1, 99), QPointF(5, 100)));
  OpenImage1(*window, dialogs, image);
  QVERIFY(chart.SeriesPoints(0).isEmpty());
  QVERIFY(!chart.Zoomed());
}

void AnalysisTest::failingConverterFillsTheErrorLabelAndLog() {
  // A program that ends without writing anything.
  AppHome home(
      "[Analyze]\nWebPCheck=0\nAVIFCheck=0\nJXLCheck=0\nJpgCheck=0\nGifCheck=0\nPngCheck=0\n"
      "[Converters]\nConvertersCount=1\nName1=Mute\nExtension1=jpg\nFileName1=/bin/true\n"
      "Parameters1=<InputFile> <OutputFile>\nColor1=255\nChecked1=1\n");
  const QString image = home.Path("pattern.bmp");
  QVERIFY(WritePatternBmp(image, 32, 32));
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  OpenImage1(*window, dialogs, image);
  Analyze(*window);
  auto* label = Child<QLabel>(window.get(), "LabelLastError");
  QCOMPARE(label->text(), QString("R/W error: Mute jpg"));
  QCOMPARE(label->toolTip(), QString("R/W error: Mute jpg\nClick to see all errors"));
  QCOMPARE(Text(window.get(), "LabelBestChoice"), QString("Original"));
  QVERIFY(window->Chart().SeriesPoints(window->Session().Graph().OtherPointsIndex()).isEmpty());
  QVERIFY(ReadText(home.Path("Errors.log")).contains(";.bmp;32*32;24 bit; R/W error: Mute jpg"));
  QTest::mouseClick(label, Qt::LeftButton);
  QTextBrowser* log = ShownViewer(window.get(), "ErrorsLogWindow");
  QVERIFY(log);
  QVERIFY(log->toPlainText().contains(";.bmp;32*32;24 bit; R/W error: Mute jpg"));
  // The next Image 1 says "No errors" again.
  OpenImage1(*window, dialogs, image);
  QCOMPARE(label->text(), QString("No errors"));
}

void AnalysisTest::closingDuringARunWaitsForItsEnd() {
  AppHome home;
  const QString image = home.Path("pattern.bmp");
  QVERIFY(WritePatternBmp(image, 96, 64));
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  OpenImage1(*window, dialogs, image);
  bool openAfterClose = false;
  QTimer::singleShot(0, window.get(), [&] {
    window->close();
    openAfterClose = window->isVisible();
  });
  Analyze(*window);
  QVERIFY(openAfterClose);  // the run was still on the stack: the window waited
  QVERIFY(window->Chart().SeriesPoints(0).size() < 16);  // and the run wound down early
  QTRY_VERIFY(!window->isVisible());
  QVERIFY(ReadText(home.Path("Pelmora.ini")).contains("[Analyze]"));
}

void AnalysisTest::commandsThatCannotActAreDisabledDuringARun() {
  AppHome home(QString(kNoConverters) +
               "[Analyze]\nWebPCheck=0\nAVIFCheck=0\nJXLCheck=0\nGifCheck=0\nPngCheck=0\n");
  const QString image = home.Path("pattern.bmp");
  QVERIFY(WritePatternBmp(image, 96, 64));
  QDir(home.Path()).mkdir("in");
  QVERIFY(WritePatternBmp(home.Path("in/other.bmp"), 16, 16));
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  Child<QLineEdit>(window.get(), "EditOutputFolder")->setText(home.Path());
  Child<QLineEdit>(window.get(), "EditInputFolder")->setText(home.Path("in"));
  Click(Child<QPushButton>(window.get(), "ButtonRefresh"));
  OpenImage1(*window, dialogs, image);
  dialogs.openAnswers << image;
  Click(Child<QPushButton>(window.get(), "Button2"));
  Analyze(*window);
  QVERIFY(Child<QPushButton>(window.get(), "ButtonSave")->isEnabled());

  const QStringList commands = {"Button1",          "Button2",          "ButtonCompare",
                                "ButtonSave",       "ToolButtonAdapt2", "ToolButtonClear2",
                                "ActionOpenImage1", "ActionOpenImage2", "ActionCompare",
                                "ActionSave"};
  const auto enabled = [&] {
    QStringList on;
    for (const QString& name : commands) {
      QObject* command = window->findChild<QObject*>(name);
      if (auto* widget = qobject_cast<QWidget*>(command); widget && widget->isEnabled()) on << name;
      if (auto* action = qobject_cast<QAction*>(command); action && action->isEnabled()) on << name;
    }
    return on;
  };
  QStringList enabledDuringRun;
  QStringList othersDuringRun;  // Analyze (its Stop), Process, Test
  QString stageDuringRun;
  bool busyCursor = false, progressShown = false;
  QString labelAfterDoubleClick;
  QStringList dialogsBeforeTest, dialogsAfterTest;
  QTimer::singleShot(0, window.get(), [&] {
    enabledDuringRun = enabled();
    for (const char* name : {"ButtonAnalyze", "ActionAnalyze", "ButtonProcess", "ButtonText"}) {
      QObject* command = window->findChild<QObject*>(name);
      const bool on = command->property("enabled").toBool();
      othersDuringRun << QString("%1 %2").arg(name, on ? "on" : "off");
    }
    stageDuringRun = Text(window.get(), "LabelStatus");
    busyCursor =
        QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
    progressShown = Child<QWidget>(window.get(), "ProgressBarStatus")->isVisible();
    // The two ways that still lead to opening an image say why they do not.
    auto* batchList = Child<QTreeWidget>(window.get(), "ListView2");
    const QRect row = batchList->visualItemRect(batchList->topLevelItem(0));
    QTest::mouseClick(batchList->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(batchList->viewport(), Qt::LeftButton, {}, row.center());
    labelAfterDoubleClick = Text(window.get(), "LabelLastError");
    dialogsBeforeTest = dialogs.fileDialogTitles;
    Child<QLineEdit>(window.get(), "EditFileName")->setText("/bin/true");
    Click(Child<QPushButton>(window.get(), "ButtonText"));
    dialogsAfterTest = dialogs.fileDialogTitles;
  });
  Analyze(*window);
  QCOMPARE(enabledDuringRun, QStringList());
  QCOMPARE(othersDuringRun, (QStringList{"ButtonAnalyze on", "ActionAnalyze on",
                                         "ButtonProcess off", "ButtonText off"}));
  QVERIFY2(stageDuringRun.startsWith("Analyzing"), qPrintable(stageDuringRun));
  QVERIFY(busyCursor && progressShown);
  QVERIFY(!QApplication::overrideCursor());
  QVERIFY(!Child<QWidget>(window.get(), "ProgressBarStatus")->isVisible());
  QVERIFY(Child<QPushButton>(window.get(), "ButtonProcess")->isEnabled());
  QCOMPARE(labelAfterDoubleClick, QString("Not opened during a run"));
  QCOMPARE(dialogsAfterTest, dialogsBeforeTest);
  QCOMPARE(Cell(window.get(), 1, 1), QString("pattern.bmp"));
  // At the end of the run every command is back.
  QCOMPARE(enabled(), commands);
  QCOMPARE(Text(window.get(), "LabelLastError"), QString("No errors"));
}

// The criterion list: SSIM renames the similarity axis item, shows its own threshold (0.98 at
// first; each criterion keeps what was typed for it), decides the best choice and places the
// points; "To defaults" brings back the RGB similarity and 99.
void AnalysisTest::ssimCriterionInTheWindow() {
  AppHome home(QString(kNoConverters) +
               "[Analyze]\nWebPCheck=0\nAVIFCheck=0\nJXLCheck=0\nGifCheck=0\nPngCheck="
               "0\nJpgUserQuality=40\n");
  const QString image = home.Path("pattern.bmp");
  QVERIFY(WritePatternBmp(image, 96, 64));
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  OpenImage1(*window, dialogs, image);
  auto* criterion = Child<QComboBox>(window.get(), "ComboBoxCriterion");
  auto* threshold = Child<QLineEdit>(window.get(), "EditUserSimilarity");
  threshold->setText("98.5");
  criterion->setCurrentIndex(1);
  QCOMPARE(threshold->text(), QString("0.98"));
  threshold->setText("0.97");
  criterion->setCurrentIndex(0);
  QCOMPARE(threshold->text(), QString("98.5"));
  QCOMPARE(window->Session().settings().userSsim, std::string("0.97"));
  criterion->setCurrentIndex(1);
  QCOMPARE(threshold->text(), QString("0.97"));
  threshold->setText("0.98");
  QCOMPARE(Child<QComboBox>(window.get(), "ComboBoxY")->currentText(), QString("SSIM"));
  QCOMPARE(Child<QComboBox>(window.get(), "ComboBoxX")->itemText(1), QString("SSIM"));
  Analyze(*window);
  const QString ssim = Text(window.get(), "EditSsim");
  QVERIFY2(ssim.toDouble() >= 0.98 && ssim.toDouble() <= 1, qPrintable(ssim));
  QVERIFY(Text(window.get(), "LabelBestChoice").startsWith("Int JPG_"));
  for (const QPointF& p : window->Chart().SeriesPoints(0)) QVERIFY(p.y() <= 1.0);
  QCOMPARE(window->Session().Graph().YTitle(), std::string("SSIM"));

  Click(Child<QPushButton>(window.get(), "Button4"));
  QCOMPARE(criterion->currentIndex(), 0);
  QCOMPARE(Child<QLineEdit>(window.get(), "EditUserSimilarity")->text(), QString("99"));
  QCOMPARE(Child<QComboBox>(window.get(), "ComboBoxY")->currentText(), QString("Similarity, %"));
  QVERIFY(dialogs.messages.isEmpty());
}

void AnalysisTest::progressBarCountsTheCandidates() {
  // One candidate after the other, and on a pool of workers.
  for (const char* jobs : {"1", "3"}) {
    AppHome home(QString(kNoConverters) +
                 "[Analyze]\nWebPCheck=0\nAVIFCheck=0\nJXLCheck=0\nGifCheck=0\n[Options]\nJobs=" +
                 jobs + "\n");
    const QString image = home.Path("pattern.bmp");
    QVERIFY(WritePatternBmp(image, 480, 360));
    ScriptedDialogs dialogs;
    auto window = OpenWindow(dialogs);
    OpenImage1(*window, dialogs, image);
    dialogs.openAnswers << image;
    Click(Child<QPushButton>(window.get(), "Button2"));  // Image 2 is a candidate too
    auto* bar = Child<QProgressBar>(window.get(), "ProgressBarStatus");
    QVERIFY(!bar->isVisible());

    QList<int> values;
    int maximum = -1;
    QTimer ticker;
    ticker.setInterval(1);
    connect(&ticker, &QTimer::timeout, window.get(), [&] {
      if (!bar->isVisible() || bar->maximum() == 0) return;
      maximum = bar->maximum();
      if (values.isEmpty() || values.last() != bar->value()) values << bar->value();
    });
    ticker.start();
    const QString title = window->windowTitle();
    Analyze(*window);
    ticker.stop();

    const int candidates = static_cast<int>(window->Session().Candidates().size());
    QVERIFY(candidates > 3);  // the JPEG qualities, PNG and Image 2
    QCOMPARE(bar->maximum(), candidates);
    QCOMPARE(bar->value(), candidates);
    QCOMPARE(maximum, candidates);
    QVERIFY(!values.isEmpty());
    QVERIFY(std::is_sorted(values.begin(), values.end()));
    QVERIFY(!bar->isVisible());
    QCOMPARE(window->windowTitle(), title);
  }
}

void AnalysisTest::converterOutputsShowAsImage2() {
  // ImageMagick at every quality of the sequence: Image 2 shows the outputs while the run goes
  // on, one after the other or from a pool of workers, and the run ends with it empty.
  for (const char* jobs : {"1", "3"}) {
    AppHome home(QString("[Analyze]\nWebPCheck=0\nAVIFCheck=0\nJXLCheck=0\nJpgCheck=0\nGifCheck="
                         "0\nPngCheck=0\nJpgUserQuality=40\n"
                         "[Converters]\nConvertersCount=1\nName1=IM\nExtension1=jpg\n"
                         "FileName1=/usr/bin/convert\n"
                         "Parameters1=<InputFile> -quality <Quality> <OutputFile>\n"
                         "Color1=40191\nChecked1=1\n[Options]\nBestTo2=0\nJobs=") +
                 jobs + "\n");
    const QString image = home.Path("pattern.bmp");
    QVERIFY(WritePatternBmp(image, 240, 180));
    ScriptedDialogs dialogs;
    auto window = OpenWindow(dialogs);
    OpenImage1(*window, dialogs, image);
    auto* view2 = Child<TpelImageCtrl>(window.get(), "pelImageCtrl2");
    QVERIFY(!view2->HasImage());
    int ticksShowingAnOutput = 0;
    QTimer ticker;
    ticker.setInterval(1);
    connect(&ticker, &QTimer::timeout, window.get(), [&] {
      if (view2->HasImage() && window->Session().Image2().Width() == 240) ++ticksShowingAnOutput;
    });
    ticker.start();
    Analyze(*window);
    ticker.stop();
    QVERIFY2(ticksShowingAnOutput > 0, jobs);
    QVERIFY(window->Session().Candidates().size() > 3);
    QVERIFY(window->Session().Image2().IsEmpty());
    QVERIFY(!view2->HasImage());
  }
}

QTEST_MAIN(AnalysisTest)
#include "test_analysis.moc"

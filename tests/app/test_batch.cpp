// The Batch tab: the folders with Enter and the chooser, the filter, the folder questions, a run
// with Process writing every file and counting, Stop after the current file, and the double
// click that shows a processed file next to its result; Process again, which does only what is
// left, and Process while another batch holds the output folder's journal.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "analysis/analysis_session.h"
#include "app/folder_chooser.h"
#include "app/graph_chart.h"
#include "app/image_view.h"
#include "app_fixture.h"
#include "batch/batch_run.h"

using namespace pelmora;

namespace {

// Small images and only the internal JPEG coder keep a run short.
const char* kQuickBatch =
    "[Analyze]\nWebPCheck=0\nAVIFCheck=0\nJXLCheck=0\nGifCheck=0\nPngCheck=0\nJpgUserQuality=80\n["
    "Converters]\nConvertersCount=0\n";
// The same, one file at a time: Stop and closing then finish exactly the file being analysed.
const char* kQuickSerialBatch =
    "[Analyze]\nWebPCheck=0\nAVIFCheck=0\nJXLCheck=0\nGifCheck=0\nPngCheck=0\nJpgUserQuality=80\n["
    "Converters]\nConvertersCount=0\n"
    "[Options]\nJobs=1\n";

struct Folders {
  QString input, output;
};

Folders MakeFolders(const AppHome& home) {
  QDir(home.Path()).mkdir("in");
  QDir(home.Path()).mkdir("out");
  const Folders folders{home.Path("in"), home.Path("out")};
  if (!WritePatternBmp(folders.input + "/a.bmp", 96, 64) ||
      !WritePatternBmp(folders.input + "/b.bmp", 80, 60) ||
      !WriteSolidBmp(folders.input + "/c.bmp", 4, 4, QColor(9, 9, 9)))
    qFatal("cannot write the batch images");
  WriteText(folders.input + "/broken.bmp", "not a bitmap");
  WriteText(folders.input + "/notes.txt", "text");
  return folders;
}

QStringList Row(QWidget* window, int row) {
  QTreeWidgetItem* item = Child<QTreeWidget>(window, "ListView2")->topLevelItem(row);
  QStringList cells;
  for (int column = 0; column < 6; ++column) cells << item->text(column);
  return cells;
}

QStringList Names(QWidget* window) {
  auto* list = Child<QTreeWidget>(window, "ListView2");
  QStringList names;
  for (int i = 0; i < list->topLevelItemCount(); ++i) names << list->topLevelItem(i)->text(0);
  return names;
}

void SetFolders(QWidget* window, const Folders& folders) {
  Child<QLineEdit>(window, "EditOutputFolder")->setText(folders.output);
  auto* input = Child<QLineEdit>(window, "EditInputFolder");
  input->setText(folders.input);
  QTest::keyClick(input, Qt::Key_Return);  // Enter refreshes the list
}

QString Counter(QWidget* window, const char* name) { return Child<QLabel>(window, name)->text(); }

// What the window shows of Image 1, Image 2 and the analysis: the information rows, the two
// pictures, the points of every graph series and the title, the best choice with its boxes,
// the error label and Save.
QStringList ShownState(TForm1& window) {
  QStringList shown;
  auto* rows = Child<QTreeWidget>(&window, "ListView1");
  for (int row = 0; row < rows->topLevelItemCount(); ++row) {
    QStringList cells;
    for (int column = 0; column < rows->columnCount(); ++column)
      cells << rows->topLevelItem(row)->text(column);
    shown << cells.join('|');
  }
  for (const char* view : {"pelImageCtrl1", "pelImageCtrl2"})
    shown << QString("%1 %2").arg(view).arg(Child<TpelImageCtrl>(&window, view)->HasImage());
  for (int series = 0; series < window.Chart().SeriesCount(); ++series)
    shown << QString("series %1: %2 points")
                 .arg(series)
                 .arg(window.Chart().SeriesPoints(series).size());
  shown << window.Chart().TitleHtml();
  for (const char* label : {"LabelBestChoice", "LabelSize", "LabelLastError"})
    shown << Child<QLabel>(&window, label)->text();
  for (const char* box : {"Edit1", "Edit2", "EditSsim"})
    shown << Child<QLineEdit>(&window, box)->text();
  shown << QString("Save %1").arg(Child<QPushButton>(&window, "ButtonSave")->isEnabled());
  return shown;
}

}  // namespace

class BatchTest : public QObject {
  Q_OBJECT

 private slots:
  void listingFilterAndFolderChecks();
  void processWritesEveryFile();
  void stopAfterTheCurrentFile();
  void closingStopsAfterTheCurrentFile();
  void parallelRunEndsShowingWhatTheSerialRunShows();
  void parallelStopShowsTheLastFileFinished();
  void folderWhoseNameIsNotUtf8();
  void doubleClickShowsTheFileAndItsResult();
  void processAgainDoesOnlyWhatIsLeft();
  void folderChooserSelectsAndReportsAFolder();
  void reductionsAreAnnouncedAndShown();
};

void BatchTest::listingFilterAndFolderChecks() {
  AppHome home(kQuickBatch);
  const Folders folders = MakeFolders(home);
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);

  SetFolders(window.get(), folders);
  QCOMPARE(Names(window.get()), (QStringList{"a.bmp", "b.bmp", "broken.bmp", "c.bmp"}));
  QCOMPARE(Row(window.get(), 3)[1], QString("0.10"));  // 102 bytes
  QCOMPARE(Counter(window.get(), "LabelOptimized"), QString("Optimized: ..."));
  Child<QComboBox>(window.get(), "ComboBoxFilter")->setCurrentIndex(2);  // "All files"
  QCOMPARE(Names(window.get()).size(), 5);
  Click(Child<QPushButton>(window.get(), "ButtonClearList"));
  QCOMPARE(Names(window.get()).size(), 0);

  // The chooser sets the folder and refreshes; a missing output folder may be made.
  dialogs.folders << folders.input;
  const QString made = home.Path("made");
  Child<QLineEdit>(window.get(), "EditOutputFolder")->setText(made);
  dialogs.answers << true;
  Click(Child<QToolButton>(window.get(), "SpeedButtonInputFolder"));
  QCOMPARE(Child<QLineEdit>(window.get(), "EditInputFolder")->text(), folders.input);
  QCOMPARE(Names(window.get()).size(), 5);
  QCOMPARE(dialogs.questions,
           QStringList{"Output folder \"" + made + "\" is not exists. Create it?"});
  QVERIFY(QDir(made).exists());

  // Equal folders are named; a missing input folder is named and leaves the list.
  Child<QLineEdit>(window.get(), "EditOutputFolder")->setText(folders.input);
  Click(Child<QPushButton>(window.get(), "ButtonRefresh"));
  QCOMPARE(dialogs.messages.size(), 1);
  QVERIFY(dialogs.messages[0].startsWith("Attention! Input and output folders is equal!"));
  const QString missing = home.Path("missing");
  Child<QLineEdit>(window.get(), "EditInputFolder")->setText(missing);
  Click(Child<QPushButton>(window.get(), "ButtonRefresh"));
  QCOMPARE(dialogs.messages.last(), "Input folder \"" + missing + "\" is not exists.");
  QCOMPARE(Names(window.get()).size(), 5);
  // Cancelling the chooser changes nothing.
  Click(Child<QToolButton>(window.get(), "SpeedButtonOutputFolder"));
  QCOMPARE(Child<QLineEdit>(window.get(), "EditOutputFolder")->text(), folders.input);
}

void BatchTest::processWritesEveryFile() {
  // One file at a time, so that the progress bar is seen at every count between the files.
  AppHome home(kQuickSerialBatch);
  const Folders folders = MakeFolders(home);
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  window->resize(1300, 900);
  Child<QTabWidget>(window.get(), "PageControl1")->setCurrentIndex(3);
  SetFolders(window.get(), folders);

  // The progress bar counts the files done.
  QList<int> progress;
  QTimer ticker;
  ticker.setInterval(1);
  connect(&ticker, &QTimer::timeout, window.get(), [&] {
    auto* bar = Child<QProgressBar>(window.get(), "ProgressBarStatus");
    if (bar->isVisible() && bar->maximum() > 0 &&
        (progress.isEmpty() || progress.last() != bar->value()))
      progress << bar->value();
  });
  ticker.start();
  Click(Child<QPushButton>(window.get(), "ButtonProcess"));
  ticker.stop();
  QVERIFY2(progress.size() >= 2 && progress.first() == 0,
           qPrintable(QString::number(progress.size())));
  QCOMPARE(Child<QProgressBar>(window.get(), "ProgressBarStatus")->maximum(), 4);
  QCOMPARE(Child<QPushButton>(window.get(), "ButtonProcess")->text(), QString("Process"));
  QVERIFY(Child<QPushButton>(window.get(), "ButtonRefresh")->isEnabled());
  QVERIFY(!window->Session().BatchMode());

  const QStringList a = Row(window.get(), 0);
  QCOMPARE(a[2], QString("100%"));
  QVERIFY2(a[3].startsWith("Int JPG_"), qPrintable(a[3]));
  QVERIFY(a[4].endsWith(" %"));
  QVERIFY(a[5].endsWith(" %") && !a[5].contains(','));
  QCOMPARE(Row(window.get(), 2), (QStringList{"broken.bmp", "0.01", "", "Can't open", "", ""}));
  QCOMPARE(Row(window.get(), 3)[3], QString("Original"));
  // Every cell whole at 1300 pixels (the similarities with all their decimals), with its text
  // as tooltip; the last column takes the rest of the width.
  auto* list = Child<QTreeWidget>(window.get(), "ListView2");
  const QFontMetrics metrics(list->font());
  int used = 0;
  for (int column = 0; column < list->columnCount(); ++column) {
    used += list->columnWidth(column);
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
      const QString text = list->topLevelItem(row)->text(column);
      QVERIFY2(list->columnWidth(column) > metrics.horizontalAdvance(text), qPrintable(text));
      // A file that could not be read gives its reason where its new size would stand.
      if (row == 2 && column == 5)
        QVERIFY(list->topLevelItem(row)->toolTip(column).startsWith("cannot read "));
      else
        QCOMPARE(list->topLevelItem(row)->toolTip(column), text);
    }
  }
  QCOMPARE(used, list->viewport()->width());
  QVERIFY(a[4].size() > 9);
  QCOMPARE(Counter(window.get(), "LabelProcessed"), QString("Processed: 3"));
  QCOMPARE(Counter(window.get(), "LabelOptimized"), QString("Optimized: 2"));
  QVERIFY(Counter(window.get(), "LabelSaved").startsWith("Saved: "));
  QVERIFY(QFile::exists(folders.output + "/a.jpg"));
  QVERIFY(QFile::exists(folders.output + "/b.jpg"));
  QVERIFY(QFile::exists(folders.output + "/c.bmp"));  // copied unchanged
  QVERIFY(!QFile::exists(folders.output + "/broken.bmp"));
  // Neither the loads nor the analyses of the run brought another tab forward.
  QCOMPARE(Child<QTabWidget>(window.get(), "PageControl1")->currentIndex(), 3);
  QVERIFY(dialogs.messages.isEmpty());
}

void BatchTest::stopAfterTheCurrentFile() {
  AppHome home(kQuickSerialBatch);
  const Folders folders = MakeFolders(home);
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  SetFolders(window.get(), folders);
  auto* process = Child<QPushButton>(window.get(), "ButtonProcess");

  QString captionWhileRunning;
  bool foldersLocked = false, disabledAfterStop = false;
  QTimer::singleShot(0, window.get(), [&] {
    captionWhileRunning = process->text();
    foldersLocked = !Child<QLineEdit>(window.get(), "EditInputFolder")->isEnabled() &&
                    !Child<QPushButton>(window.get(), "ButtonClearList")->isEnabled();
    Click(process);
    disabledAfterStop = !process->isEnabled() && process->text() == "Process";
  });
  Click(process);
  QCOMPARE(captionWhileRunning, QString("Stop"));
  QVERIFY(foldersLocked);
  QVERIFY(disabledAfterStop);
  // The file being analysed finished; the next ones were not touched.
  QCOMPARE(Counter(window.get(), "LabelProcessed"), QString("Processed: 1"));
  QVERIFY(Row(window.get(), 0)[3].startsWith("Int JPG_"));
  QCOMPARE(Row(window.get(), 1)[3], QString());
  QVERIFY(process->isEnabled());
  QCOMPARE(process->text(), QString("Process"));
  QVERIFY(Child<QLineEdit>(window.get(), "EditInputFolder")->isEnabled());
}

void BatchTest::closingStopsAfterTheCurrentFile() {
  AppHome home(kQuickSerialBatch);
  const Folders folders = MakeFolders(home);
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  SetFolders(window.get(), folders);
  bool openAfterClose = true;
  QTimer::singleShot(0, window.get(), [&] {
    window->close();
    openAfterClose = window->isVisible();
  });
  Click(Child<QPushButton>(window.get(), "ButtonProcess"));
  QVERIFY(openAfterClose);  // the window waited for the run
  // As with Stop: the file being analysed was finished and written, the others were not touched.
  QCOMPARE(Counter(window.get(), "LabelProcessed"), QString("Processed: 1"));
  QVERIFY(Row(window.get(), 0)[3].startsWith("Int JPG_"));
  QCOMPARE(Row(window.get(), 1)[3], QString());
  QCOMPARE(QDir(folders.output).entryList(QDir::Files), QStringList{"a.jpg"});
  QTRY_VERIFY(!window->isVisible());
  QVERIFY(ReadText(home.Path("Pelmora.ini")).contains("[Batch]"));
}

void BatchTest::parallelRunEndsShowingWhatTheSerialRunShows() {
  // The last file listed: one that shrinks (its best choice goes to Image 2), or one that
  // cannot be read; with the internal JPEG coder only, or with an external converter too, whose
  // passes empty Image 2 (its row stays when the loads do not clear it).
  const QString internal =
      "[Analyze]\nWebPCheck=0\nAVIFCheck=0\nJXLCheck=0\nGifCheck=0\nPngCheck=0\nJpgUserQuality="
      "80\n";
  const QString noConverter = "[Converters]\nConvertersCount=0\n";
  const QString converter =
      "[Converters]\nConvertersCount=1\nName1=IM\nExtension1=jpg\nFileName1=/usr/bin/convert\n"
      "Parameters1=<InputFile> -quality 95 <OutputFile>\nColor1=40191\nChecked1=1\n";
  struct Case {
    const char* lastFile;
    bool readable;
    QString ini;
  };
  const QList<Case> cases = {
      {"d.bmp", true, internal + noConverter + "[Options]\n"},
      {"z.bmp", false, internal + noConverter + "[Options]\n"},
      {"d.bmp", true, internal + converter + "[Options]\n"},
      {"z.bmp", false, internal + converter + "[Options]\nClear2=0\n"},
  };
  for (const Case& c : cases) {
    QList<QStringList> shown;
    for (const char* jobs : {"1", "3"}) {
      AppHome home(c.ini + "Jobs=" + jobs + "\n");
      const Folders folders = MakeFolders(home);
      const QString last = folders.input + "/" + c.lastFile;
      if (c.readable)
        QVERIFY(WritePatternBmp(last, 72, 48));
      else
        WriteText(last, "not a bitmap either");
      ScriptedDialogs dialogs;
      auto window = OpenWindow(dialogs);
      // A picture in Image 2 before the run.
      QVERIFY(WritePatternBmp(home.Path("before.bmp"), 20, 20));
      QVERIFY(window->Session().LoadImage2(home.Path("before.bmp").toStdString()));
      SetFolders(window.get(), folders);
      Click(Child<QPushButton>(window.get(), "ButtonProcess"));
      QCOMPARE(Counter(window.get(), "LabelProcessed"),
               QString(c.readable ? "Processed: 4" : "Processed: 3"));
      // Every file counted as finished; the bar is hidden once the run is over.
      auto* bar = Child<QProgressBar>(window.get(), "ProgressBarStatus");
      QCOMPARE(bar->maximum(), 5);
      QCOMPARE(bar->value(), 5);
      QVERIFY(!bar->isVisible());
      shown << ShownState(*window);
      auto* rows = Child<QTreeWidget>(window.get(), "ListView1");
      if (c.readable) {
        QCOMPARE(rows->topLevelItem(0)->text(1), QString("d.bmp"));
        QVERIFY(rows->topLevelItem(1)->text(1).startsWith("Best: "));
      } else {
        QCOMPARE(rows->topLevelItem(0)->text(1), QString("Not loaded..."));
        QVERIFY(Child<QLabel>(window.get(), "LabelLastError")->text().startsWith("Not an image: "));
      }
    }
    QCOMPARE(shown[1], shown[0]);
  }
}

void BatchTest::parallelStopShowsTheLastFileFinished() {
  AppHome home(QString(kQuickBatch) + "[Options]\nJobs=2\n");
  const Folders folders = MakeFolders(home);
  // Readable files only, more than the workers take up at once.
  QFile::remove(folders.input + "/broken.bmp");
  QVERIFY(WritePatternBmp(folders.input + "/d.bmp", 72, 48));
  QVERIFY(WritePatternBmp(folders.input + "/e.bmp", 64, 40));
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  SetFolders(window.get(), folders);
  auto* process = Child<QPushButton>(window.get(), "ButtonProcess");
  QTimer::singleShot(0, window.get(), [&] { Click(process); });
  Click(process);
  // The files in progress were finished; Image 1 shows the last of them, as after a Stop of
  // the serial run.
  int last = -1;
  for (int row = 0; row < 5; ++row)
    if (!Row(window.get(), row)[3].isEmpty()) last = row;
  QVERIFY(last >= 0 && last < 4);
  QCOMPARE(Child<QTreeWidget>(window.get(), "ListView1")->topLevelItem(0)->text(1),
           Row(window.get(), last)[0]);
  QCOMPARE(window->Chart().SeriesPoints(0).isEmpty(), false);
  QCOMPARE(Child<QLabel>(window.get(), "LabelBestChoice")->text(), Row(window.get(), last)[3]);
  QVERIFY(!Child<QProgressBar>(window.get(), "ProgressBarStatus")->isVisible());
  QCOMPARE(Child<QProgressBar>(window.get(), "ProgressBarStatus")->value(), last + 1);
}

void BatchTest::folderWhoseNameIsNotUtf8() {
  AppHome home(kQuickBatch);
  Folders folders = MakeFolders(home);
  folders.input = GiveNonUtf8Name(folders.input);
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  Child<QLineEdit>(window.get(), "EditOutputFolder")->setText(folders.output);
  dialogs.folders << folders.input;  // the chooser shows the name as Qt decodes it
  Click(Child<QToolButton>(window.get(), "SpeedButtonInputFolder"));
  QCOMPARE(Names(window.get()), (QStringList{"a.bmp", "b.bmp", "broken.bmp", "c.bmp"}));
  QVERIFY(dialogs.messages.isEmpty());
}

void BatchTest::doubleClickShowsTheFileAndItsResult() {
  AppHome home(kQuickBatch);
  const Folders folders = MakeFolders(home);
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  SetFolders(window.get(), folders);
  Click(Child<QPushButton>(window.get(), "ButtonProcess"));

  auto* list = Child<QTreeWidget>(window.get(), "ListView2");
  auto* rows = Child<QTreeWidget>(window.get(), "ListView1");
  const QRect b = list->visualItemRect(list->topLevelItem(1));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, b.center());
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, b.center());
  QCOMPARE(rows->topLevelItem(0)->text(1), QString("b.bmp"));
  QCOMPARE(rows->topLevelItem(1)->text(1), QString("b.jpg"));

  // An input that vanished since: its message, and Image 1 emptied.
  QFile::remove(folders.input + "/a.bmp");
  const QRect a = list->visualItemRect(list->topLevelItem(0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, a.center());
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, a.center());
  QCOMPARE(dialogs.messages,
           QStringList{"The file \"" + folders.input + "/a.bmp\" is not exists!"});
  QCOMPARE(rows->topLevelItem(0)->text(1), QString("Not loaded..."));
}

void BatchTest::processAgainDoesOnlyWhatIsLeft() {
  AppHome home(kQuickBatch);
  const Folders folders = MakeFolders(home);
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  SetFolders(window.get(), folders);
  auto* process = Child<QPushButton>(window.get(), "ButtonProcess");
  Click(process);
  QCOMPARE(Counter(window.get(), "LabelProcessed"), QString("Processed: 3"));
  // A picture changed since is done again; what was done is passed over.
  QVERIFY(WritePatternBmp(folders.input + "/c.bmp", 6, 6));
  Click(process);
  QCOMPARE(Names(window.get()), QStringList{"c.bmp"});
  QCOMPARE(Counter(window.get(), "LabelProcessed"), QString("Processed: 1"));
  QVERIFY(dialogs.messages.isEmpty());

  // Another batch holds the output folder's journal: nothing is done, and a message says why.
  const QString journal = folders.output + "/.pelmora-batch/shard-0-of-1.jsonl";
  const int held = ::open(journal.toLocal8Bit().constData(), O_RDWR | O_CLOEXEC);
  QVERIFY(held >= 0);
  QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
  QVERIFY(WritePatternBmp(folders.input + "/c.bmp", 8, 8));
  Click(process);
  ::close(held);
  QCOMPARE(Names(window.get()).size(), 0);
  QCOMPARE(dialogs.messages,
           QStringList{"Another batch is working on this output folder (its journal \"" + journal +
                       "\" is in use). Process it again when that batch has finished."});
}

void BatchTest::folderChooserSelectsAndReportsAFolder() {
  AppHome home;
  QDir(home.Path()).mkdir("chosen");
  TForm2 chooser;
  QCOMPARE(chooser.windowTitle(), QString("Choose folder"));
  QCOMPARE(chooser.minimumSize(), QSize(190, 190));
  QCOMPARE(Child<QPushButton>(&chooser, "ButtonOk")->text(), QString("&OK"));
  QCOMPARE(Child<QPushButton>(&chooser, "Button2")->text(), QString("&Cancel"));
  chooser.SelectFolder(home.Path("chosen"));
  QCOMPARE(chooser.SelectedFolder(), home.Path("chosen"));
  chooser.SelectFolder(home.Path("missing"));  // a missing folder leaves the selection
  QCOMPARE(chooser.SelectedFolder(), home.Path("chosen"));
  QTimer::singleShot(0, &chooser, [&] { Click(Child<QPushButton>(&chooser, "ButtonOk")); });
  QCOMPARE(chooser.exec(), int(QDialog::Accepted));
}

// A picture larger than the maximum size: the warning beside the overwrite warning says so
// as the run starts, and the row gives both sizes after its factor.
void BatchTest::reductionsAreAnnouncedAndShown() {
  AppHome home(
      "[Analyze]\nWebPCheck=0\nAVIFCheck=0\nJXLCheck=0\nGifCheck=0\nPngCheck=0\nJpgUserQuality="
      "80\n[Converters]\nConvertersCount=0\n"
      "[Options]\nAutoResize=1\nUserMaxSizeIndex=0\nCustomMaxX=40\nCustomMaxY=30\n");
  const Folders folders = MakeFolders(home);
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  Child<QTabWidget>(window.get(), "PageControl1")->setCurrentIndex(3);
  SetFolders(window.get(), folders);
  QCOMPARE(Child<QLabel>(window.get(), "LabelPlan")->text(), QString());
  Click(Child<QPushButton>(window.get(), "ButtonProcess"));
  const QString plan = Child<QLabel>(window.get(), "LabelPlan")->text();
  QVERIFY2(plan.startsWith("Reducing 2 of 3 pictures (more than 1200 pixels) before they are "
                           "analysed and written: a.bmp 96x64 to 32x21, b.bmp 80x60 to "),
           qPrintable(plan));
  QVERIFY2(plan.endsWith("(untick Autoresize in Options to keep every picture's size)."),
           qPrintable(plan));
  QCOMPARE(Row(window.get(), 0)[2], QString("33% (96x64 to 32x21)"));
  QCOMPARE(Row(window.get(), 3)[2], QString("100%"));  // c.bmp, 4 x 4
}

QTEST_MAIN(BatchTest)
#include "test_batch.moc"

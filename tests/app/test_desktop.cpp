// What people expect of a desktop program: files and folders dropped on the window, File >
// Recent files kept in the settings file, Ctrl+Q, and the bounds a maximized window returns to.
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include "analysis/analysis_session.h"
#include "app_fixture.h"

using namespace pelmora;

namespace {

QString Cell(QWidget* window, int row, int column) {
  return Child<QTreeWidget>(window, "ListView1")->topLevelItem(row - 1)->text(column);
}

// A drag of `path` over the window that ends in a drop at `at`; true when the window took it.
bool Drop(TForm1& window, const QString& path, const QPoint& at,
          Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(path)});
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, modifiers);
  QApplication::sendEvent(&window, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, modifiers);
  QApplication::sendEvent(&window, &drop);
  QTest::qWait(20);  // the drop is handled once the drag has ended
  return drop.isAccepted();
}

QStringList RecentItems(TForm1& window) {
  QStringList items;
  for (QAction* action : Child<QMenu>(&window, "MenuRecentFiles")->actions())
    if (action->objectName().startsWith("ActionRecentFile")) items << action->text();
  return items;
}

}  // namespace

class DesktopTest : public QObject {
  Q_OBJECT

 private slots:
  void dropFiles_data();
  void dropFiles();
  void dropFolderOnTheBatchTab();
  void dropDuringARunSaysWhy();
  void recentFilesAreKept();
  void ctrlQCloses();
  void maximizedWindowKeepsItsNormalBounds();
};

void DesktopTest::dropFiles_data() {
  QTest::addColumn<double>("across");  // where across the window's width, 0..1
  QTest::addColumn<bool>("shift");
  QTest::addColumn<int>("slot");
  QTest::newRow("left half: Image 1") << 0.2 << false << 1;
  QTest::newRow("right half: Image 2") << 0.8 << false << 2;
  QTest::newRow("left half with Shift: Image 2") << 0.2 << true << 2;
}

void DesktopTest::dropFiles() {
  QFETCH(double, across);
  QFETCH(bool, shift);
  QFETCH(int, slot);
  AppHome home;
  const QString image = home.Path("dropped.bmp");
  QVERIFY(WriteSolidBmp(image, 8, 8, QColor(1, 2, 3)));
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  const QPoint at(static_cast<int>(window->width() * across), window->height() / 2);
  QVERIFY(Drop(*window, image, at, shift ? Qt::ShiftModifier : Qt::NoModifier));
  QTRY_COMPARE(Cell(window.get(), slot, 1), QString("dropped.bmp"));
  QCOMPARE(Cell(window.get(), 3 - slot, 1), QString("Not loaded..."));
  // A dropped file is a file the user opened.
  QCOMPARE(RecentItems(*window), QStringList{"&1 " + QDir::toNativeSeparators(image)});

  // A folder is taken only by the Batch tab, and nothing but local files is taken at all.
  QVERIFY(!Drop(*window, home.Path(), at));
  QMimeData text;
  text.setText("dropped.bmp");
  QDragEnterEvent enter(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window.get(), &enter);
  QVERIFY(!enter.isAccepted());
  QVERIFY(dialogs.messages.isEmpty());
}

void DesktopTest::dropFolderOnTheBatchTab() {
  AppHome home;
  QDir(home.Path()).mkdir("photos");
  QVERIFY(WritePatternBmp(home.Path("photos/a.bmp"), 8, 8));
  QVERIFY(WritePatternBmp(home.Path("photos/b.bmp"), 8, 8));
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  Child<QLineEdit>(window.get(), "EditOutputFolder")->setText(home.Path());
  Child<QTabWidget>(window.get(), "PageControl1")->setCurrentIndex(3);
  QVERIFY(Drop(*window, home.Path("photos"), QPoint(window->width() / 2, window->height() / 2)));
  QTRY_COMPARE(Child<QTreeWidget>(window.get(), "ListView2")->topLevelItemCount(), 2);
  QCOMPARE(Child<QLineEdit>(window.get(), "EditInputFolder")->text(), home.Path("photos"));
  QVERIFY(dialogs.messages.isEmpty());
}

void DesktopTest::dropDuringARunSaysWhy() {
  AppHome home(QString(kNoConverters) +
               "[Analyze]\nWebPCheck=0\nAVIFCheck=0\nJXLCheck=0\nGifCheck=0\nPngCheck=0\n");
  const QString image = home.Path("pattern.bmp"), other = home.Path("other.bmp");
  QVERIFY(WritePatternBmp(image, 96, 64));
  QVERIFY(WriteSolidBmp(other, 8, 8, QColor(9, 9, 9)));
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  dialogs.openAnswers << image;
  Click(Child<QPushButton>(window.get(), "Button1"));
  QString labelDuringRun;
  QTimer::singleShot(0, window.get(), [&] {
    Drop(*window, other, QPoint(10, window->height() / 2));
    labelDuringRun = Child<QLabel>(window.get(), "LabelLastError")->text();
  });
  Click(Child<QPushButton>(window.get(), "ButtonAnalyze"));
  QCOMPARE(labelDuringRun, QString("Not opened during a run"));
  QCOMPARE(Cell(window.get(), 1, 1), QString("pattern.bmp"));
}

void DesktopTest::recentFilesAreKept() {
  AppHome home;
  QStringList files;
  for (int i = 1; i <= 10; ++i) {
    files << home.Path(QString("image%1.bmp").arg(i));
    QVERIFY(WriteSolidBmp(files.last(), 4, 4, QColor(i, i, i)));
  }
  {
    ScriptedDialogs dialogs;
    auto window = OpenWindow(dialogs);
    QVERIFY(!Child<QMenu>(window.get(), "MenuRecentFiles")->isEnabled());
    // Ten files through Open Image 1 and 2; the first opened again goes back to the top.
    for (int i = 0; i < 10; ++i) {
      dialogs.openAnswers << files[i];
      Click(Child<QPushButton>(window.get(), i % 2 ? "Button2" : "Button1"));
    }
    dialogs.openAnswers << files[3];
    Click(Child<QPushButton>(window.get(), "Button2"));
    QVERIFY(Child<QMenu>(window.get(), "MenuRecentFiles")->isEnabled());
    const QStringList expected = {files[3], files[9], files[8], files[7],
                                  files[6], files[5], files[4], files[2]};
    QStringList shown;
    for (int i = 0; i < 8; ++i)
      shown << QString("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(expected[i]));
    QCOMPARE(RecentItems(*window), shown);
    // A file that could not be read is not remembered.
    WriteText(home.Path("broken.bmp"), "not an image");
    dialogs.openAnswers << home.Path("broken.bmp");
    Click(Child<QPushButton>(window.get(), "Button1"));
    QCOMPARE(RecentItems(*window), shown);
    window->close();
  }
  const QString ini = ReadText(home.Path("Pelmora.ini"));
  QVERIFY(ini.contains("[RecentFiles]\nCount=8\nFile1=" + files[3] + "\n"));
  QVERIFY(ini.contains("File8=" + files[2] + "\n"));

  // The next start has the list; an item opens its file as Image 1; a file gone since is
  // reported and dropped from the list.
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  QCOMPARE(RecentItems(*window).size(), 8);
  Child<QAction>(window.get(), "ActionRecentFile2")->trigger();
  QCOMPARE(Cell(window.get(), 1, 1), QString("image10.bmp"));
  QCOMPARE(RecentItems(*window).first(), "&1 " + QDir::toNativeSeparators(files[9]));
  QVERIFY(QFile::remove(files[8]));
  Child<QAction>(window.get(), "ActionRecentFile3")->trigger();
  QCOMPARE(dialogs.messages, QStringList{"The file \"" + files[8] + "\" is not exists!"});
  QCOMPARE(RecentItems(*window).size(), 7);
  QCOMPARE(Cell(window.get(), 1, 1), QString("image10.bmp"));
  Child<QAction>(window.get(), "ActionClearRecentFiles")->trigger();
  QVERIFY(RecentItems(*window).isEmpty());
  QVERIFY(!Child<QMenu>(window.get(), "MenuRecentFiles")->isEnabled());
}

void DesktopTest::ctrlQCloses() {
  AppHome home;
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(window.get()));
  QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
  QVERIFY(!window->isVisible());
  QVERIFY(ReadText(home.Path("Pelmora.ini")).contains("[Main]"));
}

void DesktopTest::maximizedWindowKeepsItsNormalBounds() {
  AppHome home;
  QRect normal;
  {
    ScriptedDialogs dialogs;
    auto window = OpenWindow(dialogs);
    window->setGeometry(QRect(QPoint(40, 50), window->minimumSize() + QSize(120, 80)));
    normal = window->geometry();
    window->showMaximized();
    QTRY_VERIFY(window->isMaximized());
    window->close();
  }
  const QString ini = ReadText(home.Path("Pelmora.ini"));
  QVERIFY(ini.contains("WindowState=wsMaximized"));
  QVERIFY(ini.contains(QString("NormalWidth=%1\n").arg(normal.width())));

  // Started maximized, the bounds it returns to (the window manager restores them) are those.
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  QVERIFY(window->isMaximized());
  QCOMPARE(window->normalGeometry(), normal);
}

QTEST_MAIN(DesktopTest)
#include "test_desktop.moc"

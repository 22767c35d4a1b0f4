// The Images tab and the left column: both slots loaded through their buttons, the information
// list, Compare with its values, size line and graph point, Adapt 2, Clear 2, the views in
// singular and fit modes with the keyboard table, and the colour readout under the mouse.
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>

#include "analysis/analysis_session.h"
#include "analysis/graph_model.h"
#include "analysis/information_row.h"
#include "app/graph_chart.h"
#include "app/image_view.h"
#include "app_fixture.h"
#include "platform/file_crc32.h"

using namespace pelmora;

namespace {

// Reads one cell of "ListView1". The row is one-based, so row 1 is Image 1's line and row 2 is
// Image 2's. The column is Qt's own zero-based index, so the tests find the file name in column 1
// and the checksum in column 7.
QString Cell(QWidget* window, int row, int column) {
  return Child<QTreeWidget>(window, "ListView1")->topLevelItem(row - 1)->text(column);
}

// The answer is queued before the click because the button asks the scripted dialogs for a file
// while it handles the click. A click with nothing queued acts as a cancelled dialog, as
// clearImage2OptionAndButton relies on.
void OpenImage(TForm1& window, ScriptedDialogs& dialogs, const char* button, const QString& path) {
  dialogs.openAnswers << path;
  Click(Child<QPushButton>(&window, button));
}

// Reads the index of the series that holds Compare's points from the session's graph model, so the
// chart checks follow the model instead of a fixed series number.
int PointSeries(TForm1& window) { return window.Session().Graph().OtherPointsIndex(); }

// The colour a panel shows on the screen, in the middle of the panel.
QColor PanelColor(QWidget* window, const char* name) {
  // grab() renders the panel as it is painted, so the test checks the colour actually drawn rather
  // than a stored property. Sampling the centre keeps any frame or border out of the reading.
  auto* panel = Child<QWidget>(window, name);
  const QImage shown = panel->grab().toImage();
  return shown.pixelColor(shown.width() / 2, shown.height() / 2);
}

// The three readout labels in R, G, B order. Returning them as one list lets a failed QCOMPARE
// show all three values at once.
QStringList Differences(QWidget* window) {
  return {Child<QLabel>(window, "LabelR")->text(), Child<QLabel>(window, "LabelG")->text(),
          Child<QLabel>(window, "LabelB")->text()};
}

}  // namespace

// Each private slot is one QTest case. A slot ending in _data supplies the rows for the slot of
// the same name, which QFETCH reads once per row.
class ImagesTest : public QObject {
  Q_OBJECT

 private slots:
  void loadBothImagesAndCompare();
  void compareResamplesImage2AndQualityAxisAddsNoPoint();
  void brokenImage1ClearsTheGraphAndKeepsImage2();
  void clearImage2OptionAndButton();
  void keyboardTable_data();
  void keyboardTable();
  void viewsFollowTheTabWidth();
  void loadingLeavesSingularViewOfTheOtherImage();
  void colourReadoutUnderTheMouse();
  void listShowsWholeValues();
  void wheelZoomsBothViewsTogether();
  void notAnImageSaysWhy();
  void errorLabelOpensTheLog();
  void runsStartNotDuringCompare_data();
  void runsStartNotDuringCompare();
};

void ImagesTest::loadBothImagesAndCompare() {
  AppHome home;
  const QString black = home.Path("image1.bmp"), red = home.Path("image2.bmp");
  // Both images are 8 x 8 and differ only in red, 0 against 30. Compare therefore measures a
  // colour difference, not a size difference.
  QVERIFY(WriteSolidBmp(black, 8, 8, QColor(0, 0, 0)));
  QVERIFY(WriteSolidBmp(red, 8, 8, QColor(30, 0, 0)));
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  OpenImage(*window, dialogs, "Button1", black);
  OpenImage(*window, dialogs, "Button2", red);
  // Both buttons open their file dialog with the same title.
  QCOMPARE(dialogs.fileDialogTitles, (QStringList{"Open image", "Open image"}));

  // 54 bytes of header and 8 rows of 24 bytes: 246 bytes, 0.24 KB; one colour.
  const QStringList row1 = {"image1.bmp", "0.24", "8", "8", "24", "1"};
  // Columns 1 to 6 are checked against row1 at index column - 1: name, size in KB, width, height,
  // bits per pixel and colour count.
  for (int column = 1; column <= 6; ++column)
    QCOMPARE(Cell(window.get(), 1, column), row1[column - 1]);
  // The checksum is computed by the same library routine from the file on disk, so column 7 is
  // checked against the real value rather than a hard-coded one. The optional is verified first
  // because it is empty when the file cannot be read.
  const std::optional<uint32_t> crc = FileCrc32(black.toStdString());
  QVERIFY(crc);
  QCOMPARE(Cell(window.get(), 1, 7), QString::fromStdString(FormatCrc32(*crc)));
  QCOMPARE(Cell(window.get(), 2, 1), QString("image2.bmp"));
  QVERIFY(Child<TpelImageCtrl>(window.get(), "pelImageCtrl1")->HasImage());
  QVERIFY(Child<TpelImageCtrl>(window.get(), "pelImageCtrl2")->HasImage());

  Click(Child<QPushButton>(window.get(), "ButtonCompare"));
  // The two edits show two different measures for the same pair, formatted to seven decimals. Any
  // change to how either is computed or rounded fails here.
  QCOMPARE(Child<QLineEdit>(window.get(), "Edit1")->text(), QString("93.2076439 %"));
  QCOMPARE(Child<QLineEdit>(window.get(), "Edit2")->text(), QString("96.0784314 %"));
  // Images of one size give 100 % and a size difference of 0 KB.
  QCOMPARE(Child<QLabel>(window.get(), "LabelSize")->text(), QString("100 %, 0 KB"));
  // Compare alone leaves the best-choice label at its placeholder.
  QCOMPARE(Child<QLabel>(window.get(), "LabelBestChoice")->text(), QString("..."));
  QVERIFY(window->windowTitle() == "Pelmora");  // the progress title is restored

  // The gray point of Compare, at (size %, RGB similarity), labelled with Image 2's name.
  GraphChart& chart = window->Chart();
  const int points = PointSeries(*window);
  // One point, with x = 100 (the size percentage of LabelSize) and y equal to Edit1's value.
  QCOMPARE(chart.SeriesPoints(points), (QList<QPointF>{QPointF(100, 93.2076439)}));
  QCOMPARE(chart.SeriesPointColors(points), QList<QColor>{QColor(0x80, 0x80, 0x80)});
  QCOMPARE(chart.VisibleLabels(points), QStringList{"image2.bmp"});
  // "Other labels" off hides it.
  Child<QCheckBox>(window.get(), "CheckBoxOtherLabels")->setChecked(false);
  // setChecked emits toggled without a click, so the chart hides the label at once with no event
  // loop needed.
  QVERIFY(chart.VisibleLabels(points).isEmpty());
  // Nothing in this run raised a message box.
  QVERIFY(dialogs.messages.isEmpty());
}

void ImagesTest::compareResamplesImage2AndQualityAxisAddsNoPoint() {
  AppHome home;
  const QString one = home.Path("one.bmp"), two = home.Path("two.bmp");
  // Same colour but a different shape: 8 x 8 against 16 x 4, each 64 pixels. Compare has to
  // resample Image 2 to Image 1's size before it can measure.
  QVERIFY(WriteSolidBmp(one, 8, 8, QColor(10, 20, 30)));
  QVERIFY(WriteSolidBmp(two, 16, 4, QColor(10, 20, 30)));
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  OpenImage(*window, dialogs, "Button1", one);
  OpenImage(*window, dialogs, "Button2", two);
  // On the quality axis Compare still measures but adds no point, as checked below.
  Child<QComboBox>(window.get(), "ComboBoxX")->setCurrentIndex(0);  // "Quality, %"
  Click(Child<QPushButton>(window.get(), "ButtonCompare"));
  QVERIFY(dialogs.messages.isEmpty());  // no "Different pixel size" after the resampling
  // After Compare the session's Image 2 is the resampled one, 8 wide and 24 bits, while the list
  // still shows the file as loaded.
  QCOMPARE(window->Session().Image2().Width(), 8);
  QCOMPARE(window->Session().Image2().BitCount(), 24);
  // Identical colours after resampling give exactly 100 %.
  QCOMPARE(Child<QLineEdit>(window.get(), "Edit1")->text(), QString("100 %"));
  QVERIFY(window->Chart().SeriesPoints(PointSeries(*window)).isEmpty());
  // The list row still describes the file that was loaded.
  QCOMPARE(Cell(window.get(), 2, 3), QString("16"));

  // Adapt 2 on images of one size changes nothing; Compare with one image asks for two.
  Click(Child<QToolButton>(window.get(), "ToolButtonAdapt2"));
  QCOMPARE(window->Session().Image2().Width(), 8);
  // Clearing Image 2 leaves only one image, so the next Compare shows exactly one message and
  // changes nothing else.
  Click(Child<QToolButton>(window.get(), "ToolButtonClear2"));
  Click(Child<QPushButton>(window.get(), "ButtonCompare"));
  QCOMPARE(dialogs.messages, QStringList{"Two images required"});
}

void ImagesTest::brokenImage1ClearsTheGraphAndKeepsImage2() {
  AppHome home;
  const QString one = home.Path("one.bmp"), two = home.Path("two.bmp"),
                broken = home.Path("broken.bmp");
  QVERIFY(WriteSolidBmp(one, 8, 8, QColor(0, 0, 0)));
  QVERIFY(WriteSolidBmp(two, 8, 8, QColor(0, 0, 40)));
  // The text starts like a bitmap, so the reader gets past the first bytes before failing.
  WriteText(broken, "BM this is not a bitmap");
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  OpenImage(*window, dialogs, "Button1", one);
  OpenImage(*window, dialogs, "Button2", two);
  Click(Child<QPushButton>(window.get(), "ButtonCompare"));
  // One point exists before the failed load, so the next check proves that a failed read removes
  // it.
  QCOMPARE(window->Chart().SeriesPoints(PointSeries(*window)).size(), 1);

  // A failed read of Image 1 resets everything tied to Image 1: the graph point, the list row,
  // Edit1 and view 1. Image 2's row and view are kept.
  OpenImage(*window, dialogs, "Button1", broken);
  QVERIFY(window->Chart().SeriesPoints(PointSeries(*window)).isEmpty());
  QCOMPARE(Cell(window.get(), 1, 1), QString("Not loaded..."));
  QCOMPARE(Cell(window.get(), 1, 2), QString());
  QCOMPARE(Child<QLineEdit>(window.get(), "Edit1")->text(), QString("..."));
  QVERIFY(!Child<TpelImageCtrl>(window.get(), "pelImageCtrl1")->HasImage());
  QCOMPARE(Cell(window.get(), 2, 1), QString("two.bmp"));
  QVERIFY(Child<TpelImageCtrl>(window.get(), "pelImageCtrl2")->HasImage());
  // With no Compare point left, the chart title goes back to showing the zoom hint.
  QVERIFY(window->Chart().TitleHtml().contains(kZoomHint));
  // The failure raises no message box; notAnImageSaysWhy checks where it is reported instead.
  QVERIFY(dialogs.messages.isEmpty());
}

void ImagesTest::clearImage2OptionAndButton() {
  AppHome home;
  const QString one = home.Path("one.bmp"), two = home.Path("two.bmp");
  QVERIFY(WriteSolidBmp(one, 8, 8, QColor(0, 0, 0)));
  QVERIFY(WriteSolidBmp(two, 8, 8, QColor(0, 0, 40)));
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  // With the option off, loading Image 1 after Image 2 keeps Image 2.
  Child<QCheckBox>(window.get(), "CheckBoxClear2")->setChecked(false);
  OpenImage(*window, dialogs, "Button2", two);
  OpenImage(*window, dialogs, "Button1", one);
  QCOMPARE(Cell(window.get(), 2, 1), QString("two.bmp"));

  // With the option on, loading Image 1 empties Image 2 in both the list and the session, even
  // when the same file is reloaded.
  Child<QCheckBox>(window.get(), "CheckBoxClear2")->setChecked(true);
  OpenImage(*window, dialogs, "Button1", one);
  QCOMPARE(Cell(window.get(), 2, 1), QString("Not loaded..."));
  QVERIFY(window->Session().Image2().IsEmpty());

  OpenImage(*window, dialogs, "Button2", two);
  // The toolbar button clears Image 2 whatever the option is set to.
  Click(Child<QToolButton>(window.get(), "ToolButtonClear2"));
  QCOMPARE(Cell(window.get(), 2, 1), QString("Not loaded..."));
  QVERIFY(!Child<TpelImageCtrl>(window.get(), "pelImageCtrl2")->HasImage());
  // A cancelled open dialog changes nothing.
  Click(Child<QPushButton>(window.get(), "Button2"));
  QCOMPARE(Cell(window.get(), 2, 1), QString("Not loaded..."));
}

// The columns are: page, the tab index where keys are sent; startSingular, whether
// ToolButtonSingular is clicked first; keys, space-separated tokens; and the expected singular
// state, view visibility and fit. For example, in "then Page Down shows Image 2", Num3 enters
// singular view with Image 1 and PageDown switches to Image 2, so view1 is false and view2 is
// true.
void ImagesTest::keyboardTable_data() {
  QTest::addColumn<int>("page");
  QTest::addColumn<bool>("startSingular");
  QTest::addColumn<QString>("keys");
  QTest::addColumn<bool>("singular");
  QTest::addColumn<bool>("view1");
  QTest::addColumn<bool>("view2");
  QTest::addColumn<bool>("fit");
  QTest::newRow("Num 1 outside singular mode does nothing")
      << 0 << false << "Num1" << false << true << true << true;
  QTest::newRow("Num 3 shows Image 1 alone")
      << 0 << false << "Num3" << true << true << false << true;
  QTest::newRow("then Page Down shows Image 2")
      << 0 << false << "Num3 PageDown" << true << false << true << true;
  // Starting in singular view, which shows Image 1, Num2 shows Image 2 and Num1 returns to Image
  // 1.
  QTest::newRow("Num 2 then Num 1") << 0 << true << "Num2 Num1" << true << true << false << true;
  QTest::newRow("Page Down then Page Up")
      << 0 << true << "PageDown PageUp" << true << true << false << true;
  QTest::newRow("Num 3 again shows both")
      << 0 << false << "Num3 Num3" << false << true << true << true;
  QTest::newRow("Num * while fitted does nothing")
      << 0 << false << "Num*" << false << true << true << true;
  QTest::newRow("Num / unscales") << 0 << false << "Num/" << false << true << true << false;
  QTest::newRow("Num / then Num * fits again")
      << 0 << false << "Num/ Num*" << false << true << true << true;
  // The same digit without the keypad modifier must not act like Num 3.
  QTest::newRow("3 of the main keyboard does nothing")
      << 0 << false << "Plain3" << false << true << true << true;
  // On tabs 1 and 2 the keys change nothing, so each expected state equals the starting state of
  // its row.
  QTest::newRow("nothing on the Analysis tab")
      << 1 << false << "Num3 Num/" << false << true << true << true;
  QTest::newRow("nothing on the Converters tab")
      << 2 << true << "PageDown" << true << true << false << true;
}

void ImagesTest::keyboardTable() {
  QFETCH(int, page);
  QFETCH(bool, startSingular);
  QFETCH(QString, keys);
  QFETCH(bool, singular);
  QFETCH(bool, view1);
  QFETCH(bool, view2);
  QFETCH(bool, fit);
  AppHome home;
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  // setFocus only takes effect in an active window, so the test waits for activation before giving
  // the target focus.
  window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(window.get()));
  if (startSingular) Click(Child<QToolButton>(window.get(), "ToolButtonSingular"));
  Child<QTabWidget>(window.get(), "PageControl1")->setCurrentIndex(page);
  // The keys go to a control that forwards them: a left-column button, or a control of the
  // shown tab.
  const char* focus[] = {"ButtonCompare", "EditUserSimilarity", "CheckListBox1"};
  QWidget* target = Child<QWidget>(window.get(), focus[page]);
  target->setFocus();
  // Tokens are matched exactly; a token not listed sends nothing.
  for (const QString& key : keys.split(' ')) {
    if (key == "Num1")
      QTest::keyClick(target, Qt::Key_1, Qt::KeypadModifier);
    else if (key == "Num2")
      QTest::keyClick(target, Qt::Key_2, Qt::KeypadModifier);
    else if (key == "Num3")
      QTest::keyClick(target, Qt::Key_3, Qt::KeypadModifier);
    else if (key == "Num*")
      QTest::keyClick(target, Qt::Key_Asterisk, Qt::KeypadModifier);
    else if (key == "Num/")
      QTest::keyClick(target, Qt::Key_Slash, Qt::KeypadModifier);
    else if (key == "PageUp")
      QTest::keyClick(target, Qt::Key_PageUp);
    else if (key == "PageDown")
      QTest::keyClick(target, Qt::Key_PageDown);
    else if (key == "Plain3")
      QTest::keyClick(target, Qt::Key_3);
  }
  auto* view1Ctrl = Child<TpelImageCtrl>(window.get(), "pelImageCtrl1");
  auto* view2Ctrl = Child<TpelImageCtrl>(window.get(), "pelImageCtrl2");
  // Tab 0 is shown again before the checks because widgets on a hidden tab report isVisible() as
  // false. Without this, rows on tabs 1 and 2 would fail the visibility checks even though nothing
  // changed.
  Child<QTabWidget>(window.get(), "PageControl1")->setCurrentIndex(0);
  QCOMPARE(Child<QToolButton>(window.get(), "ToolButtonSingular")->isChecked(), singular);
  QCOMPARE(view1Ctrl->isVisible(), view1);
  QCOMPARE(view2Ctrl->isVisible(), view2);
  // Im1 and Im2 are checked only in singular view, each for the view it shows. Im1 is enabled
  // exactly when singular is on.
  QCOMPARE(Child<QToolButton>(window.get(), "ToolButtonIm1")->isChecked(), singular && view1);
  QCOMPARE(Child<QToolButton>(window.get(), "ToolButtonIm2")->isChecked(), singular && view2);
  QCOMPARE(Child<QToolButton>(window.get(), "ToolButtonIm1")->isEnabled(), singular);
  QCOMPARE(Child<QToolButton>(window.get(), "ToolButtonFit")->isChecked(), fit);
  QCOMPARE(view1Ctrl->ScaleToFit(), fit);
  QCOMPARE(view2Ctrl->ScaleToFit(), fit);
  // Unscaled means a scale of exactly 1.0, not just fit turned off.
  if (!fit) QCOMPARE(view1Ctrl->Scale(), 1.0);
}

void ImagesTest::viewsFollowTheTabWidth() {
  AppHome home;
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  auto* tab = Child<QWidget>(window.get(), "TabSheet1");
  auto* view1 = Child<TpelImageCtrl>(window.get(), "pelImageCtrl1");
  auto* view2 = Child<TpelImageCtrl>(window.get(), "pelImageCtrl2");
  // The odd extra of 137 tests the integer halving. For example, a tab 1137 wide gives 1137 / 2 -
  // 8 = 560.
  for (int extra : {0, 137, 60}) {
    window->resize(window->minimumSize() + QSize(extra, extra / 2));
    // QTRY waits, because the layout follows the resize only after its events are processed.
    QTRY_COMPARE(view1->width(), tab->width() / 2 - 8);
    // View 2 starts where view 1 ends, with view 1 at x 0.
    QCOMPARE(view2->x(), view1->width());
  }
  // Singular: the shown view fills the area; back to both, view 1 takes half again.
  Click(Child<QToolButton>(window.get(), "ToolButtonSingular"));
  QCOMPARE(view1->width(), view1->parentWidget()->width());
  Click(Child<QToolButton>(window.get(), "ToolButtonIm2"));
  QVERIFY(!view1->isVisible());
  // In singular view with Image 2, view 2 covers its whole parent.
  QCOMPARE(view2->geometry(), view2->parentWidget()->rect());
  Click(Child<QToolButton>(window.get(), "ToolButtonSingular"));
  QCOMPARE(view1->width(), tab->width() / 2 - 8);
  QVERIFY(view1->isVisible() && view2->isVisible());

  // Fit off: both views at scale 1 with the picture unscaled.
  Click(Child<QToolButton>(window.get(), "ToolButtonFit"));
  QVERIFY(!view1->ScaleToFit());
  QCOMPARE(view2->Scale(), 1.0);
}

void ImagesTest::loadingLeavesSingularViewOfTheOtherImage() {
  AppHome home;
  const QString one = home.Path("one.bmp"), two = home.Path("two.bmp");
  QVERIFY(WriteSolidBmp(one, 8, 8, QColor(0, 0, 0)));
  QVERIFY(WriteSolidBmp(two, 8, 8, QColor(0, 0, 40)));
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  auto* singular = Child<QToolButton>(window.get(), "ToolButtonSingular");

  // Showing Image 1, loading Image 1 stays in singular view; loading Image 2 shows both.
  Click(singular);
  OpenImage(*window, dialogs, "Button1", one);
  QVERIFY(singular->isChecked());
  OpenImage(*window, dialogs, "Button2", two);
  QVERIFY(!singular->isChecked());

  // Showing Image 2, loading Image 1 shows both.
  Click(singular);
  Click(Child<QToolButton>(window.get(), "ToolButtonIm2"));
  OpenImage(*window, dialogs, "Button1", one);
  QVERIFY(!singular->isChecked());
  QVERIFY(Child<QWidget>(window.get(), "pelImageCtrl1")->isVisible());
}

void ImagesTest::colourReadoutUnderTheMouse() {
  AppHome home;
  const QString one = home.Path("one.bmp"), two = home.Path("two.bmp");
  QVERIFY(WriteSolidBmp(one, 8, 8, QColor(10, 20, 30)));
  // Two sizes, so view 2 fits its picture at a different scale. The differences are 200 - 10 =
  // 190, 100 - 20 = 80 and 50 - 30 = 20.
  QVERIFY(WriteSolidBmp(two, 4, 4, QColor(200, 100, 50)));
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  Child<QCheckBox>(window.get(), "CheckBoxClear2")->setChecked(false);
  OpenImage(*window, dialogs, "Button1", one);
  OpenImage(*window, dialogs, "Button2", two);
  auto* view1 = Child<TpelImageCtrl>(window.get(), "pelImageCtrl1");
  auto* view2 = Child<TpelImageCtrl>(window.get(), "pelImageCtrl2");
  // Before the pointer has been over a picture, each difference reads "-".
  QCOMPARE(Differences(window.get()), (QStringList{"-", "-", "-"}));
  // The whole readout is in sight at the first-start size (none of it in the bar's overflow).
  QCOMPARE(window->size(), window->minimumSize());
  QVERIFY(Child<QLabel>(window.get(), "LabelB")->isVisible());

  // Over view 1 at pixel (2, 3): both images have it; differences are 2 minus 1.
  QTest::mouseMove(view1->viewport(), view1->ViewportPointOf(2, 3));
  QCOMPARE(Differences(window.get()), (QStringList{"190", "80", "20"}));
  QCOMPARE(PanelColor(window.get(), "PanelColor1"), QColor(10, 20, 30));
  QCOMPARE(PanelColor(window.get(), "PanelColor2"), QColor(200, 100, 50));
  QCOMPARE(Child<QWidget>(window.get(), "PanelColorDifference")->toolTip(),
           QString("Color difference between 2 and 1"));

  // Over view 2, which fits a 4 x 4 picture at twice view 1's scale: Image 1's scale turns its
  // pixel (3, 3) into (7, 7), outside Image 2, so the second colour is black.
  QTest::mouseMove(view2->viewport(), view2->ViewportPointOf(3, 3));
  // Image 2's colour is read as black (0, 0, 0), so each difference is 0 minus Image 1's value:
  // -10, -20 and -30.
  QCOMPARE(Differences(window.get()), (QStringList{"-10", "-20", "-30"}));
  QCOMPARE(PanelColor(window.get(), "PanelColor2"), QColor(0, 0, 0));

  // Outside the picture, and over another part of the window: "-".
  QTest::mouseMove(view1->viewport(), QPoint(1, 1));
  QCOMPARE(Differences(window.get()), (QStringList{"-", "-", "-"}));
  QTest::mouseMove(view1->viewport(), view1->ViewportPointOf(0, 0));
  QCOMPARE(Differences(window.get()), (QStringList{"190", "80", "20"}));
  QTest::mouseMove(Child<QToolBar>(window.get(), "ToolBarFit"), QPoint(2, 2));
  QCOMPARE(Differences(window.get()), (QStringList{"-", "-", "-"}));
  // With nothing under the pointer, panel 1 shows the palette's button colour rather than the last
  // colour read.
  QCOMPARE(PanelColor(window.get(), "PanelColor1"), window->palette().color(QPalette::Button));
}

// Every column is as wide as its widest cell at 1300 pixels, the last one takes the rest; in a
// narrow window the file name gives up room and its tooltip holds the whole name.
void ImagesTest::listShowsWholeValues() {
  AppHome home;
  const QString name = "a photograph with a rather long name, 1600 x 1200.bmp";
  // A wide name and four-digit sizes make the columns that are hardest to fit.
  QVERIFY(WriteSolidBmp(home.Path(name), 1600, 1200, QColor(200, 10, 10)));
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  window->resize(1300, 900);
  OpenImage(*window, dialogs, "Button1", home.Path(name));
  OpenImage(*window, dialogs, "Button2", home.Path(name));
  auto* list = Child<QTreeWidget>(window.get(), "ListView1");
  // QTRY waits for the resize to reach the list's layout.
  QTRY_COMPARE(list->width() > 1000, true);
  const QFontMetrics metrics(list->font());
  // All 8 columns of both rows are checked: each is wider than its text, and each cell's tooltip
  // repeats its text.
  for (int column = 0; column < 8; ++column) {
    for (int row = 0; row < 2; ++row) {
      const QString text = list->topLevelItem(row)->text(column);
      QVERIFY2(list->columnWidth(column) > metrics.horizontalAdvance(text), qPrintable(text));
      QCOMPARE(list->topLevelItem(row)->toolTip(column), text);
    }
  }
  QCOMPARE(Cell(window.get(), 1, 3), QString("1600"));
  int used = 0;
  // The widths add up to exactly the viewport width, so the last column takes the remaining room
  // and the list needs no horizontal scroll.
  for (int column = 0; column < 8; ++column) used += list->columnWidth(column);
  QCOMPARE(used, list->viewport()->width());

  window->resize(window->minimumSize());
  // At the minimum size only column 1, the file name, shrinks below its text. Columns 2 to 7 keep
  // their whole values.
  QTRY_VERIFY(list->columnWidth(1) < metrics.horizontalAdvance(name));
  QCOMPARE(list->topLevelItem(0)->toolTip(1), name);
  for (int column = 2; column < 8; ++column)
    QVERIFY(list->columnWidth(column) > metrics.horizontalAdvance(Cell(window.get(), 1, column)));
}

void ImagesTest::wheelZoomsBothViewsTogether() {
  AppHome home;
  const QString image = home.Path("large.bmp");
  // Taller than wide: zoomed, it overflows the side-by-side views both ways whatever the
  // window's height.
  QVERIFY(WritePatternBmp(image, 700, 900));
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  Child<QCheckBox>(window.get(), "CheckBoxClear2")->setChecked(false);
  OpenImage(*window, dialogs, "Button1", image);
  OpenImage(*window, dialogs, "Button2", image);
  auto* view1 = Child<TpelImageCtrl>(window.get(), "pelImageCtrl1");
  auto* view2 = Child<TpelImageCtrl>(window.get(), "pelImageCtrl2");
  auto* fit = Child<QToolButton>(window.get(), "ToolButtonFit");
  auto* actual = Child<QToolButton>(window.get(), "ToolButtonActualSize");
  // The 700 x 900 picture is larger than the views, so fitting gives a scale below 1.
  const double fitted = view1->Scale();
  QVERIFY(fitted < 1 && fit->isChecked() && !actual->isChecked());

  // The wheel alone scrolls nothing while fitted; with Ctrl it zooms both views about the
  // pointer, and the views no longer fit.
  const QPoint at = view1->ViewportPointOf(300, 200);
  // An angleDelta of 120 is one wheel notch. Without a modifier it must leave the fitted scale as
  // it is.
  QWheelEvent plain(at, view1->viewport()->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view1->viewport(), &plain);
  QCOMPARE(view1->Scale(), fitted);
  for (int notch = 0; notch < 3; ++notch) {
    QWheelEvent zoom(at, view1->viewport()->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton,
                     Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view1->viewport(), &zoom);
  }
  // Each Ctrl notch multiplies the scale by 1.25. For example, 0.5 becomes 0.9765625 after three
  // notches. The comparison uses a tolerance because the products are floating point.
  QVERIFY(std::fabs(view1->Scale() - fitted * 1.25 * 1.25 * 1.25) < 1e-9);
  QCOMPARE(view2->Scale(), view1->Scale());
  QVERIFY(!fit->isChecked() && !view1->ScaleToFit() && !view2->ScaleToFit());
  // The zoom label shows the scale rounded to a whole percent.
  QCOMPARE(Child<QLabel>(window.get(), "LabelZoom")->text(),
           QString("%1%").arg(std::lround(view1->Scale() * 100)));
  // Once the picture is larger than the view, the picture point under the pointer stays there.
  const QPoint middle = view1->viewport()->rect().center();
  const QPointF under = view1->PicturePointAt(middle);
  QWheelEvent more(middle, view1->viewport()->mapToGlobal(middle), {}, QPoint(0, 120), Qt::NoButton,
                   Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view1->viewport(), &more);
  // Scroll positions are whole screen pixels: the point may move by up to one of them.
  const QPointF moved = view1->PicturePointAt(middle) - under;
  // One screen pixel covers 1 / Scale picture pixels. For example, at a scale of 1.25 that is 0.8,
  // the most the point may drift.
  const double onePixel = 1 / view1->Scale();
  QVERIFY(std::fabs(moved.x()) <= onePixel && std::fabs(moved.y()) <= onePixel);
  // Keeping the point under the pointer has scrolled the view to the right.
  QVERIFY(view1->horizontalScrollBar()->value() > 0);

  // Scrolling one view scrolls the other.
  view1->horizontalScrollBar()->setValue(37);
  view2->verticalScrollBar()->setValue(21);
  QCOMPARE(view2->horizontalScrollBar()->value(), 37);
  QCOMPARE(view1->verticalScrollBar()->value(), 21);

  // 100%: one image pixel per screen pixel in both; Fit fits them again.
  Click(actual);
  QCOMPARE(view1->Scale(), 1.0);
  QCOMPARE(view2->Scale(), 1.0);
  QVERIFY(actual->isChecked() && !fit->isChecked());
  Click(fit);
  QVERIFY(view1->ScaleToFit() && view2->ScaleToFit() && !actual->isChecked());
  // Fit restores the scale from before the zoom, so fitting depends only on the picture and the
  // view.
  QCOMPARE(view1->Scale(), fitted);
}

// A file no reader takes names the reader's reason in the error label; a file read later
// clears it.
void ImagesTest::notAnImageSaysWhy() {
  AppHome home;
  const QString text = home.Path("notes.bmp"), good = home.Path("good.bmp");
  // A text file with a .bmp name, so the reader itself rejects it rather than the extension.
  WriteText(text, "These are notes, not a picture.");
  QVERIFY(WriteSolidBmp(good, 4, 4, QColor(1, 2, 3)));
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  auto* label = Child<QLabel>(window.get(), "LabelLastError");
  for (const char* button : {"Button1", "Button2"}) {
    OpenImage(*window, dialogs, button, text);
    QCOMPARE(label->text(), QString("Not an image: Un-supported or incorrect file format."));
    // The label gives a short form, and the tooltip holds the quoted full path with the reader's
    // reason.
    QCOMPARE(label->toolTip(), "\"" + text + "\": Un-supported or incorrect file format.");
  }
  QCOMPARE(Cell(window.get(), 1, 1), QString("Not loaded..."));
  // A failed read through Button2 shows "Not loaded" without the dots, unlike row 1 and unlike a
  // row cleared by the Clear 2 option or button.
  QCOMPARE(Cell(window.get(), 2, 1), QString("Not loaded"));
  OpenImage(*window, dialogs, "Button2", good);
  QCOMPARE(label->text(), QString("No errors"));
  // A missing file is reported the same way. Only the prefix is checked, not the reason.
  OpenImage(*window, dialogs, "Button1", home.Path("missing.bmp"));
  QVERIFY(label->text().startsWith("Not an image: "));
  OpenImage(*window, dialogs, "Button1", good);
  QCOMPARE(label->text(), QString("No errors"));
  QVERIFY(dialogs.messages.isEmpty());
}

void ImagesTest::errorLabelOpensTheLog() {
  AppHome home;
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  auto* label = Child<QLabel>(window.get(), "LabelLastError");
  // Without a log file, the click shows one message naming the expected path and opens no viewer.
  QTest::mouseClick(label, Qt::LeftButton);
  QCOMPARE(dialogs.messages,
           QStringList{"The file \"" + home.Path("Errors.log") + "\" is not exists!"});
  const QString first = "2026-01-01 10:00:00;.bmp;8*8;24 bit; Timeout: IM jpg 44\n";
  WriteText(home.Path("Errors.log"), first);
  QTest::mouseClick(label, Qt::LeftButton);
  // The viewer is checked to exist before its text is read.
  QTextBrowser* log = ShownViewer(window.get(), "ErrorsLogWindow");
  QVERIFY(log);
  QCOMPARE(log->toPlainText(), first);
  // Each click shows the log as it is now, with its last line in sight.
  QString longer = first;
  // Two hundred more lines make the text taller than the viewer, so a scroll bar position above 0
  // proves that the view was scrolled to the end.
  for (int i = 0; i < 200; ++i)
    longer += QString("2026-01-01 10:00:%1;.bmp;8*8;24 bit; Timeout: IM jpg 48\n").arg(i);
  WriteText(home.Path("Errors.log"), longer);
  QTest::mouseClick(label, Qt::LeftButton);
  QCOMPARE(log->toPlainText(), longer);
  QVERIFY(log->verticalScrollBar()->value() > 0);
  QCOMPARE(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());
  // Only the first click, made before the log existed, produced a message.
  QCOMPARE(dialogs.messages.size(), 1);
}

// A run started while Compare measures would replace the images under it.
void ImagesTest::runsStartNotDuringCompare_data() {
  QTest::addColumn<QString>("command");
  QTest::newRow("Analyze") << "ButtonAnalyze";
  QTest::newRow("Process") << "ButtonProcess";
}

void ImagesTest::runsStartNotDuringCompare() {
  QFETCH(QString, command);
  // The settings text is passed to AppHome. It starts with kNoConverters and sets each listed
  // [Analyze] check to 0.
  AppHome home(QString(kNoConverters) +
               "[Analyze]\nWebPCheck=0\nAVIFCheck=0\nJXLCheck=0\nGifCheck=0\nPngCheck=0\n");
  const QString image = home.Path("pattern.bmp");
  QVERIFY(WritePatternBmp(image, 96, 64));
  // The input folder holds one image, so the run has work if it starts at all.
  QDir(home.Path()).mkdir("in");
  QVERIFY(WritePatternBmp(home.Path("in/other.bmp"), 16, 16));
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  Child<QLineEdit>(window.get(), "EditOutputFolder")->setText(home.Path());
  Child<QLineEdit>(window.get(), "EditInputFolder")->setText(home.Path("in"));
  OpenImage(*window, dialogs, "Button1", image);
  OpenImage(*window, dialogs, "Button2", image);
  // A zero timer fires only when the event loop next runs. If Compare processes events while it
  // measures, the run button is clicked during Compare. The checks below show the run changed
  // nothing: the images, the list, Compare's result and the processed count are as before.
  QTimer::singleShot(0, window.get(),
                     [&] { Click(Child<QPushButton>(window.get(), qPrintable(command))); });
  Click(Child<QPushButton>(window.get(), "ButtonCompare"));
  QCOMPARE(Child<QLineEdit>(window.get(), "Edit1")->text(), QString("100 %"));
  QCOMPARE(Child<QLabel>(window.get(), "LabelBestChoice")->text(), QString("..."));
  // Series 0 is empty after Compare of an identical pair with the run click in between.
  QVERIFY(window->Chart().SeriesPoints(0).isEmpty());
  QCOMPARE(Cell(window.get(), 1, 1), QString("pattern.bmp"));
  QCOMPARE(Cell(window.get(), 2, 1), QString("pattern.bmp"));
  QCOMPARE(Child<QLabel>(window.get(), "LabelProcessed")->text(), QString("Processed: ..."));
}

// QTEST_MAIN creates the application and runs every slot. Unlike the high-DPI test, it sets no
// scale factor.
QTEST_MAIN(ImagesTest)
#include "test_images.moc"

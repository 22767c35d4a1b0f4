// Start-up and end of the window: the controls with their captions and defaults, the menu and
// its shortcuts, the command-line mode, help and About, the Options tab's rules, and the
// settings written at exit and read at the next start.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "analysis/analysis_session.h"
#include "app_fixture.h"

using namespace pelmora;

namespace {

// One option control and a value other than its default, set and read the way the user does.
struct OptionValue {
  // The objectName looked up in the window. The QVariant must suit the control: a bool for a check
  // box or radio button, an int for a combo box index, a slider or a spin box, and a string for a
  // line edit.
  const char* name;
  QVariant value;
};

// Each branch uses the control's ordinary setter: setChecked, setCurrentIndex, setText or
// setValue. When the value changes, Qt emits the matching change signal, so the window's handlers
// for it run as they would after a user's edit.
void SetOption(QWidget* window, const OptionValue& option) {
  // findChild searches every descendant by objectName. If no control has the name, it returns
  // null, every qobject_cast below fails, and the run ends in qFatal with the option's name.
  QObject* control = window->findChild<QObject*>(option.name);
  // No two of these six control classes derive from one another, so the order of the casts never
  // picks the wrong branch.
  if (auto* box = qobject_cast<QCheckBox*>(control))
    box->setChecked(option.value.toBool());
  else if (auto* radio = qobject_cast<QRadioButton*>(control))
    radio->setChecked(option.value.toBool());
  else if (auto* list = qobject_cast<QComboBox*>(control))
    list->setCurrentIndex(option.value.toInt());
  else if (auto* edit = qobject_cast<QLineEdit*>(control))
    edit->setText(option.value.toString());
  else if (auto* slider = qobject_cast<QSlider*>(control))
    slider->setValue(option.value.toInt());
  else if (auto* spin = qobject_cast<QSpinBox*>(control))
    spin->setValue(option.value.toInt());
  else
    qFatal("unknown option control %s", option.name);
}

// Reads the control back as the same QVariant type that SetOption takes, so a table entry can be
// compared directly. For example, {"ComboBoxStep", 5} is the int 5 against currentIndex(), and a
// literal such as "98.5" becomes a QString QVariant and is compared with text().
QVariant OptionOf(QWidget* window, const char* name) {
  QObject* control = window->findChild<QObject*>(name);
  if (auto* box = qobject_cast<QCheckBox*>(control)) return box->isChecked();
  if (auto* radio = qobject_cast<QRadioButton*>(control)) return radio->isChecked();
  if (auto* list = qobject_cast<QComboBox*>(control)) return list->currentIndex();
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
  if (auto* slider = qobject_cast<QSlider*>(control)) return slider->value();
  if (auto* spin = qobject_cast<QSpinBox*>(control)) return spin->value();
  // qFatal does not return, so the function needs no value after it.
  qFatal("unknown option control %s", name);
}

}  // namespace

// QTEST_MAIN runs each private slot as one test function. A slot ending in _data supplies rows to
// the slot of the same name, which then runs once per row. Each test builds its own AppHome,
// ScriptedDialogs and window.
class StartupTest : public QObject {
  Q_OBJECT

 private slots:
  void firstStartShowsTheDescribedWindow();
  void menuCommandsAndShortcuts();
  void commandLineOpensAndAnalyses();
  void commandLineWithoutAnalysis();
  void commandLineMissingFile();
  void namesThatAreNotUtf8Open();
  void settingsWrittenAtExitAndReadAtNextStart();
  void settingsFileValuesPlaceTheWindow_data();
  void settingsFileValuesPlaceTheWindow();
  void invalidUserSimilarityAtExitKeepsTheOldValue();
  void optionEnablingRules_data();
  void optionEnablingRules();
  void returnToDefaultsKeepsCustomMaximum();
  void helpOpensTheManualAtTheFocusedTab();
  void aboutBox();
};

// Checks the window as it comes up with no settings file: tab captions, button texts, list
// placeholders, option defaults, the converter list and the window's minimum size.
void StartupTest::firstStartShowsTheDescribedWindow() {
  AppHome home{QString()};  // no settings file at all
  ScriptedDialogs dialogs;
  // dialogs records each message the window would show; the last check expects none from a plain
  // start.
  auto window = OpenWindow(dialogs);

  QCOMPARE(window->windowTitle(), QString("Pelmora"));
  auto* pages = Child<QTabWidget>(window.get(), "PageControl1");
  QCOMPARE(pages->count(), 5);
  const QStringList captions = {"Images", "Analysis", "Converters", "Batch", "Options"};
  for (int i = 0; i < 5; ++i) {
    QCOMPARE(pages->tabText(i), captions[i]);
    // Tab i carries the object name "TabSheet" plus i+1, so tab 0 is TabSheet1 and tab 4 is
    // TabSheet5.
    QCOMPARE(pages->widget(i)->objectName(), QString("TabSheet%1").arg(i + 1));
  }
  QCOMPARE(pages->currentIndex(), 0);

  // The left column.
  QCOMPARE(Child<QPushButton>(window.get(), "Button1")->text(), QString("Image 1"));
  QVERIFY(Child<QPushButton>(window.get(), "Button1")->font().bold());
  QCOMPARE(Child<QPushButton>(window.get(), "Button2")->text(), QString("Image 2"));
  QCOMPARE(Child<QPushButton>(window.get(), "ButtonCompare")->text(), QString("Compare"));
  QCOMPARE(Child<QPushButton>(window.get(), "ButtonAnalyze")->text(), QString("Analyze"));
  QVERIFY(Child<QPushButton>(window.get(), "ButtonAnalyze")->font().bold());
  QCOMPARE(Child<QLabel>(window.get(), "LabelBestChoice")->text(), QString("..."));
  QCOMPARE(Child<QLineEdit>(window.get(), "Edit1")->text(), QString("..."));
  QVERIFY(Child<QLineEdit>(window.get(), "Edit2")->isReadOnly());
  QCOMPARE(Child<QLabel>(window.get(), "LabelSize")->text(), QString("..."));
  QVERIFY(!Child<QPushButton>(window.get(), "ButtonSave")->isEnabled());
  QCOMPARE(Child<QLabel>(window.get(), "LabelLastError")->text(), QString("No errors"));

  // The Images tab.
  auto* list = Child<QTreeWidget>(window.get(), "ListView1");
  // Before any image is loaded, the list already holds a row for each image: row 0 is numbered "1"
  // and row 1 reads "Not loaded...".
  QCOMPARE(list->headerItem()->text(7), QString("CRC32"));
  QCOMPARE(list->topLevelItem(0)->text(0), QString("1"));
  QCOMPARE(list->topLevelItem(1)->text(1), QString("Not loaded..."));
  QVERIFY(!Child<QToolButton>(window.get(), "ToolButtonIm1")->isEnabled());
  QVERIFY(Child<QToolButton>(window.get(), "ToolButtonFit")->isChecked());
  QCOMPARE(Child<QToolButton>(window.get(), "ToolButtonSingular")->toolTip(),
           QString("Turn to one image mode (Num 3)"));
  QCOMPARE(Child<QToolButton>(window.get(), "ToolButtonClear2")->toolTip(),
           QString("Clear image 2"));

  // Design values of the options.
  QCOMPARE(Child<QComboBox>(window.get(), "ComboBoxStep")->currentText(), QString("4"));
  QCOMPARE(Child<QComboBox>(window.get(), "ComboBoxX")->currentText(), QString("Size, %"));
  QCOMPARE(Child<QComboBox>(window.get(), "ComboBoxY")->currentText(), QString("Similarity, %"));
  QCOMPARE(Child<QLineEdit>(window.get(), "EditUserSimilarity")->text(), QString("99"));
  QCOMPARE(Child<QRadioButton>(window.get(), "RadioButtonVar")->text(), QString("40..100"));
  QVERIFY(Child<QRadioButton>(window.get(), "RadioButtonVar")->isChecked());
  QCOMPARE(Child<QRadioButton>(window.get(), "RadioButtonFix")->text(), QString("Fixed: 40"));
  QVERIFY(Child<QCheckBox>(window.get(), "CheckBoxGIF")->isChecked());
  QVERIFY(!Child<QCheckBox>(window.get(), "CheckBoxPNG")->isChecked());
  QCOMPARE(Child<QCheckBox>(window.get(), "CheckBoxPNG")->text(),
           QString("Internal PNG (very slow)"));
  QVERIFY(!Child<QCheckBox>(window.get(), "CheckBoxLabels")->isChecked());
  QVERIFY(Child<QCheckBox>(window.get(), "CheckBoxOtherLabels")->isChecked());
  QCOMPARE(Child<QComboBox>(window.get(), "ComboBoxUserMaxSize")->currentText(),
           QString("1280*960"));
  QCOMPARE(Child<QComboBox>(window.get(), "ComboBoxInterpolation")->currentText(),
           QString("Bilinear"));
  QCOMPARE(Child<QLineEdit>(window.get(), "EditCustomTargetX")->text(), QString("1024"));
  // The custom-maximum fields start disabled because the default maximum 1280*960 is index 5. Only
  // index 0 enables them, as the optionEnablingRules rows show.
  QVERIFY(!Child<QLineEdit>(window.get(), "EditCustomMaxX")->isEnabled());
  QVERIFY(!Child<QComboBox>(window.get(), "ComboBoxAspectRatio")->isEnabled());
  QCOMPARE(Child<QComboBox>(window.get(), "ComboBoxFilter")->currentText(), QString("All images"));
  QCOMPARE(Child<QLabel>(window.get(), "LabelProcessed")->text(), QString("Processed: ..."));
  QCOMPARE(Child<QPushButton>(window.get(), "ButtonText")->toolTip(),
           QString("Test converter, which described above"));

  // The default converter set, checked where its program is found; "TmpImg" made.
  auto* converters = Child<QListWidget>(window.get(), "CheckListBox1");
  // Seven converters in the default set. Only items 0, 3, 4 and 6 are checked by caption here.
  QCOMPARE(converters->count(), 7);
  QCOMPARE(converters->item(0)->text(), QString("IM JPG"));
  QCOMPARE(converters->item(3)->text(), QString("cjpeg JPG"));
  QCOMPARE(converters->item(4)->text(), QString("cwebp WEBP"));
  QCOMPARE(converters->item(6)->text(), QString("cjxl JXL"));
  // The measures beside the described ones start empty, the criterion as described.
  QCOMPARE(Child<QLineEdit>(window.get(), "EditSsim")->text(), QString("..."));
  QCOMPARE(Child<QComboBox>(window.get(), "ComboBoxCriterion")->currentText(),
           QString("RGB similarity"));
  QCOMPARE(Child<QComboBox>(window.get(), "ComboBoxY")->currentText(), QString("Similarity, %"));
  QCOMPARE(Child<QComboBox>(window.get(), "ComboBoxInput")->currentText(), QString("original"));
  QVERIFY(Child<QLineEdit>(window.get(), "EditDecode")->text().isEmpty());
  // Start-up creates the TmpImg folder inside the home even though nothing has been converted yet.
  QVERIFY(QFileInfo(home.Path("TmpImg")).isDir());

  // The window cannot be made smaller than the start-up fitting made it.
  QCOMPARE(window->minimumSize(), window->size());
  window->resize(100, 100);
  QVERIFY(window->width() >= window->minimumWidth());
  QVERIFY(dialogs.messages.isEmpty());
}

// Checks every menu action's caption and key, the actions that start disabled, and that the
// shortcuts reach their commands.
void StartupTest::menuCommandsAndShortcuts() {
  AppHome home;
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  // The & in a caption marks its mnemonic letter. An empty shortcut string makes an empty
  // QKeySequence, meaning the action has no key. ActionHelp shows F1 after a tab in its caption
  // but has no shortcut of its own; F1 is exercised in helpOpensTheManualAtTheFocusedTab.
  const struct {
    const char* name;
    const char* text;
    const char* shortcut;
  } items[] = {{"ActionOpenImage1", "&Open Image 1", "Ctrl+O"},
               {"ActionOpenImage2", "O&pen Image 2", "Ctrl+P"},
               {"ActionClearImage2", "Clear Image 2", ""},
               {"ActionSave", "&Save the best choice", "Ctrl+S"},
               {"ActionExit", "E&xit", "Ctrl+Q"},
               {"ActionCompare", "&Compare", "F5"},
               {"ActionAnalyze", "&Analyze", "F9"},
               {"ActionHelp", "&Help\tF1", ""},
               {"ActionAbout", "A&bout", ""}};
  for (const auto& item : items) {
    auto* action = Child<QAction>(window.get(), item.name);
    QCOMPARE(action->text(), QString(item.text));
    // QKeySequence parses the portable text form, so "Ctrl+O" compares equal to the action's
    // shortcut on any platform.
    QCOMPARE(action->shortcut(), QKeySequence(item.shortcut));
  }
  QVERIFY(!Child<QAction>(window.get(), "ActionClearImage2")->isEnabled());
  QVERIFY(!Child<QAction>(window.get(), "ActionSave")->isEnabled());
  QVERIFY(Child<QAction>(window.get(), "ActionImages")->isChecked());

  // The View items bring their tab forward and stay one radio group.
  Child<QAction>(window.get(), "ActionBatch")->trigger();
  QCOMPARE(Child<QTabWidget>(window.get(), "PageControl1")->currentIndex(), 3);
  QVERIFY(!Child<QAction>(window.get(), "ActionImages")->isChecked());

  // Shortcuts work on any tab: Ctrl+O asks for Image 1, F5 compares (and needs two images).
  window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(window.get()));
  QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
  QCOMPARE(dialogs.fileDialogTitles, QStringList{"Open image"});
  // Comparing the whole list proves this is the only message so far, so Ctrl+O showed a file
  // dialog and no message.
  QTest::keyClick(window.get(), Qt::Key_F5);
  QCOMPARE(dialogs.messages, QStringList{"Two images required"});
  // With no image at all, F9 stops at the first requirement and adds "First image required" as the
  // latest message.
  QTest::keyClick(window.get(), Qt::Key_F9);
  QCOMPARE(dialogs.messages.last(), QString("First image required"));
}

// One image passed on the command line is opened and analysed. The window ends on the Analysis tab
// with no messages.
void StartupTest::commandLineOpensAndAnalyses() {
  // The settings text is read at start as if saved by an earlier run. kNoConverters comes first,
  // followed by an [Analyze] section with each listed key set to 0.
  AppHome home(QString(kNoConverters) +
               "[Analyze]\nWebPCheck=0\nAVIFCheck=0\nJXLCheck=0\nGifCheck=0\nPngCheck=0\n");
  const QString image = home.Path("pattern.bmp");
  // The 96 by 64 picture is written before the window opens, so the command-line argument names an
  // existing file.
  QVERIFY(WritePatternBmp(image, 96, 64));
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs, {image});
  // Timer1 has an 8 ms interval here. commandLineMissingFile expects it to be inactive when the
  // file does not exist.
  QCOMPARE(Child<QTimer>(window.get(), "Timer1")->interval(), 8);
  // Polls for up to 60000 ms. The analysis has finished once LabelBestChoice no longer shows its
  // start text "...".
  QTRY_VERIFY_WITH_TIMEOUT(Child<QLabel>(window.get(), "LabelBestChoice")->text() != "...", 60000);
  QVERIFY(!window->Session().Image1().IsEmpty());
  QCOMPARE(Child<QTreeWidget>(window.get(), "ListView1")->topLevelItem(0)->text(1),
           QString("pattern.bmp"));
  // "Switch to Analysis tab before image analize" has the last word.
  QCOMPARE(Child<QTabWidget>(window.get(), "PageControl1")->currentIndex(), 1);
  QVERIFY(dialogs.messages.isEmpty());
}

// CLAnalyze=0 in [Options] matches CheckBoxCLAnalyze off, so the command-line image is opened but
// not analysed. Any argument after the first is not used.
void StartupTest::commandLineWithoutAnalysis() {
  AppHome home(QString(kNoConverters) + "[Options]\nCLAnalyze=0\n");
  const QString image = home.Path("pattern.bmp");
  QVERIFY(WritePatternBmp(image, 32, 32));
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs, {image, "ignored-second-argument"});
  QTRY_VERIFY(!window->Session().Image1().IsEmpty());
  // The 50 ms wait gives the event loop time in which an analysis could start. The label must
  // still read "..." afterwards.
  QTest::qWait(50);
  QCOMPARE(Child<QLabel>(window.get(), "LabelBestChoice")->text(), QString("..."));
  // "Switch to Images tab after image opening" brings the Images tab back.
  QCOMPARE(Child<QTabWidget>(window.get(), "PageControl1")->currentIndex(), 0);
}

// A command-line path that does not exist gives one message quoting the path, leaves Timer1
// stopped and loads no image.
void StartupTest::commandLineMissingFile() {
  AppHome home;
  ScriptedDialogs dialogs;
  const QString missing = home.Path("no such image.bmp");
  auto window = OpenWindow(dialogs, {missing});
  QCOMPARE(dialogs.messages, QStringList{"The file \"" + missing + "\" is not exists!"});
  // The image is checked again after 50 ms so that nothing queued by the failed open can load it
  // later.
  QVERIFY(!Child<QTimer>(window.get(), "Timer1")->isActive());
  QTest::qWait(50);
  QVERIFY(window->Session().Image1().IsEmpty());
}

// Qt shows such a name with U+FFFD, on the command line and in a file dialog alike.
void StartupTest::namesThatAreNotUtf8Open() {
  // CLAnalyze=0 keeps the command-line open from starting an analysis, leaving only the two loads
  // to check.
  AppHome home(QString(kNoConverters) + "[Options]\nCLAnalyze=0\n");
  QVERIFY(WritePatternBmp(home.Path("first.bmp"), 32, 32));
  QVERIFY(WriteSolidBmp(home.Path("second.bmp"), 8, 8, QColor(200, 0, 0)));
  // GiveNonUtf8Name returns the renamed file's name as Qt decodes it; for the first file the check
  // below confirms it contains U+FFFD.
  const QString first = GiveNonUtf8Name(home.Path("first.bmp"));
  const QString second = GiveNonUtf8Name(home.Path("second.bmp"));
  QVERIFY(first.contains(QChar::ReplacementCharacter));
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs, {first});
  QTRY_VERIFY(!window->Session().Image1().IsEmpty());
  // Queues the answer for the next open-file dialog, which the Button2 click opens for image 2.
  dialogs.openAnswers << second;
  Click(Child<QPushButton>(window.get(), "Button2"));
  QVERIFY(!window->Session().Image2().IsEmpty());
  // Row 1, column 3 shows the 8 of the 8 by 8 second picture, so the file behind the undecodable
  // name was really read.
  QCOMPARE(Child<QTreeWidget>(window.get(), "ListView1")->topLevelItem(1)->text(3), QString("8"));
  QVERIFY(dialogs.messages.isEmpty());
}

// A first window sets every listed option, the view mode, one converter and its geometry, then
// exits. A second window in the same home must show them all again.
void StartupTest::settingsWrittenAtExitAndReadAtNextStart() {
  AppHome home;
  // Each value differs from the start-up default, so reading it back proves it came from the
  // settings file.
  const QList<OptionValue> options = {
      {"ComboBoxStep", 5},
      {"ComboBoxX", 0},
      {"ComboBoxY", 2},
      {"CheckBoxJPG", false},
      {"CheckBoxGIF", false},
      {"CheckBoxPNG", true},
      {"CheckBoxLabels", true},
      {"CheckBoxOtherLabels", false},
      {"CheckBoxImage2", true},
      {"RadioButtonFix", true},
      {"TrackBar1", 55},
      {"EditUserSimilarity", "98.5"},
      {"CheckBoxSwitchTo1", false},
      {"CheckBoxSwitchTo2", false},
      {"CheckBoxBestTo2", false},
      {"CheckBoxClear2", false},
      {"CheckBoxCompareAddPoint", false},
      {"CheckBoxCLAnalyze", false},
      {"CheckBoxAutoResize", false},
      {"ComboBoxUserMaxSize", 0},
      {"EditCustomMaxX", "2000"},
      {"EditCustomMaxY", "1500"},
      {"RadioButtonCustomSize", true},
      {"EditCustomTargetX", "800"},
      {"EditCustomTargetY", "600"},
      {"ComboBoxInterpolation", 3},
      {"ComboBoxAspectRatio", 2},
      {"EditFileSizeGain", "10"},
      {"EditInputFolder", home.Path()},
      {"EditOutputFolder", home.Path("out")},
      {"CheckBoxAutoscroll", false},
      {"ComboBoxFilter", 2},
      {"SpinEditJobs", 3},
  };
  QPoint placedAt;
  QSize placedSize;
  {
    ScriptedDialogs dialogs;
    dialogs.answers = {false};  // the filter change refreshes: do not create the output folder
    auto window = OpenWindow(dialogs);
    for (const OptionValue& option : options) SetOption(window.get(), option);
    // Clicking Singular turns on one-image mode, and clicking Fit unchecks Fit, which starts
    // checked. After the restart image control 2 is hidden and Fit stays off.
    Click(Child<QToolButton>(window.get(), "ToolButtonSingular"));
    Click(Child<QToolButton>(window.get(), "ToolButtonFit"));
    // One converter through the editor.
    Child<QLineEdit>(window.get(), "EditName")->setText("Mine");
    Child<QLineEdit>(window.get(), "EditExtension")->setText("png");
    Child<QLineEdit>(window.get(), "EditFileName")->setText("/usr/bin/convert");
    Child<QLineEdit>(window.get(), "EditParameters")->setText("<InputFile> <OutputFile>");
    Click(Child<QPushButton>(window.get(), "ButtonAdd"));
    auto* converters = Child<QListWidget>(window.get(), "CheckListBox1");
    QCOMPARE(converters->count(), 1);
    converters->item(0)->setCheckState(Qt::Checked);

    // The window is resized to 50 by 40 above its minimum so the size is not the clamped one. The
    // later comparison uses the position Qt reports after the move, not the requested 33,44.
    window->move(33, 44);
    placedSize = window->minimumSize() + QSize(50, 40);
    window->resize(placedSize);
    placedAt = window->pos();
    // Exit writes the settings file and hides the window. The file is read only after the scope
    // ends and the window is destroyed.
    Child<QAction>(window.get(), "ActionExit")->trigger();
    QVERIFY(!window->isVisible());
  }
  // Spot checks of the INI text: the normal window state, the added converter's name and check,
  // and Jobs=3 from SpinEditJobs.
  const QString ini = ReadText(home.Path("Pelmora.ini"));
  QVERIFY(ini.contains("WindowState=wsNormal"));
  QVERIFY(ini.contains("Name1=Mine"));
  QVERIFY(ini.contains("Checked1=1"));
  QVERIFY(ini.contains("Jobs=3"));

  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  for (const OptionValue& option : options)
    QVERIFY2(OptionOf(window.get(), option.name) == option.value, option.name);
  QVERIFY(Child<QToolButton>(window.get(), "ToolButtonSingular")->isChecked());
  QVERIFY(!Child<QToolButton>(window.get(), "ToolButtonFit")->isChecked());
  QVERIFY(!Child<QWidget>(window.get(), "pelImageCtrl2")->isVisible());
  QCOMPARE(window->pos(), placedAt);
  QCOMPARE(window->size(), placedSize);
  auto* converters = Child<QListWidget>(window.get(), "CheckListBox1");
  QCOMPARE(converters->count(), 1);
  QCOMPARE(converters->item(0)->text(), QString("Mine PNG"));
  QCOMPARE(converters->item(0)->checkState(), Qt::Checked);
  // The Fixed caption follows TrackBar1, so the value 55 read back gives "Fixed: 55" instead of
  // the start-up "Fixed: 40".
  QCOMPARE(Child<QRadioButton>(window.get(), "RadioButtonFix")->text(), QString("Fixed: 55"));
}

// Each row is the body of a [Main] section, the position expected from it, and whether the height
// should sit at the minimum or the window should be maximized.
void StartupTest::settingsFileValuesPlaceTheWindow_data() {
  QTest::addColumn<QString>("main");
  QTest::addColumn<QPoint>("position");
  QTest::addColumn<bool>("heightAtMinimum");
  QTest::addColumn<bool>("maximized");
  // Left=0x20 is read as hexadecimal, so the window is placed at x 32.
  QTest::newRow("hexadecimal left") << "Left=0x20\nTop=50\nWidth=900\nHeight=700\n"
                                    << QPoint(32, 50) << false << false;
  QTest::newRow("missing height raised to the minimum") << "Left=10\nTop=20\nWidth=900\n"
                                                        << QPoint(10, 20) << true << false;
  // The position column is unused in this row, because a maximized window returns before any
  // bounds are checked.
  QTest::newRow("maximized ignores the bounds") << "WindowState=wsMaximized\nLeft=10\nTop=20\n"
                                                << QPoint() << false << true;
}

void StartupTest::settingsFileValuesPlaceTheWindow() {
  QFETCH(QString, main);
  QFETCH(QPoint, position);
  QFETCH(bool, heightAtMinimum);
  QFETCH(bool, maximized);
  AppHome home(QString(kNoConverters) + "[Main]\n" + main);
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  QCOMPARE(window->isMaximized(), maximized);
  if (maximized) return;
  QCOMPARE(window->pos(), position);
  // When Height is missing, the window is raised to its minimum height. Otherwise the file's
  // Height of 700 must be kept at least.
  if (heightAtMinimum)
    QCOMPARE(window->height(), window->minimumHeight());
  else
    QVERIFY(window->height() >= 700);
}

// An unparsable user similarity at close produces one message naming the text. The file keeps the
// 97.5 it was started with.
void StartupTest::invalidUserSimilarityAtExitKeepsTheOldValue() {
  AppHome home(
      QString(kNoConverters) +
      "[Analyze]\nWebPCheck=0\nAVIFCheck=0\nJXLCheck=0\nPngCheck=0\nUserSimilarity=97.5\n");
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  QCOMPARE(Child<QLineEdit>(window.get(), "EditUserSimilarity")->text(), QString("97.5"));
  Child<QLineEdit>(window.get(), "EditUserSimilarity")->setText("abc");
  // Closing the window takes the same exit path as ActionExit, which validates and writes the
  // settings.
  window->close();
  QCOMPARE(dialogs.messages, QStringList{"User similarity = \"abc\" is not valid float"});
  QVERIFY(ReadText(home.Path("Pelmora.ini")).contains("UserSimilarity=97.5"));
}

// Columns: the auto-resize check, the maximum-size index (0 is custom, 5 is 1280*960), whether the
// custom target radio is chosen, and the expected enabled state of the custom maximum and custom
// target controls.
void StartupTest::optionEnablingRules_data() {
  QTest::addColumn<bool>("autoResize");
  QTest::addColumn<int>("maxSizeIndex");
  QTest::addColumn<bool>("customTarget");
  QTest::addColumn<bool>("customMaxEnabled");
  QTest::addColumn<bool>("customTargetEnabled");
  QTest::newRow("auto, 1280*960") << true << 5 << false << false << false;
  QTest::newRow("custom maximum") << true << 0 << false << true << false;
  QTest::newRow("custom target") << true << 5 << true << false << true;
  // With reduction off, every dependent control is disabled whatever the index and radio say.
  QTest::newRow("reduction off") << false << 0 << true << false << false;
}

void StartupTest::optionEnablingRules() {
  QFETCH(bool, autoResize);
  QFETCH(int, maxSizeIndex);
  QFETCH(bool, customTarget);
  QFETCH(bool, customMaxEnabled);
  QFETCH(bool, customTargetEnabled);
  AppHome home;
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  // The index and radio are set before the check box. When autoResize is true the box is already
  // checked, so setChecked emits no signal, and those rows pass only if the combo box and radio
  // changes update the enabling themselves.
  Child<QComboBox>(window.get(), "ComboBoxUserMaxSize")->setCurrentIndex(maxSizeIndex);
  Child<QRadioButton>(window.get(), customTarget ? "RadioButtonCustomSize" : "RadioButtonAutoSize")
      ->setChecked(true);
  Child<QCheckBox>(window.get(), "CheckBoxAutoResize")->setChecked(autoResize);
  for (const char* name : {"LabelCustomMaxSize", "EditCustomMaxX", "EditCustomMaxY"})
    QCOMPARE(Child<QWidget>(window.get(), name)->isEnabled(), customMaxEnabled);
  for (const char* name :
       {"EditCustomTargetX", "EditCustomTargetY", "ComboBoxAspectRatio", "LabelAspectRatio"})
    QCOMPARE(Child<QWidget>(window.get(), name)->isEnabled(), customTargetEnabled);
  for (const char* name : {"ComboBoxUserMaxSize", "RadioButtonAutoSize", "RadioButtonCustomSize"})
    QCOMPARE(Child<QWidget>(window.get(), name)->isEnabled(), autoResize);
  // Interpolation and file size gain stay enabled in every row, including reduction off.
  QVERIFY(Child<QWidget>(window.get(), "ComboBoxInterpolation")->isEnabled());
  QVERIFY(Child<QWidget>(window.get(), "EditFileSizeGain")->isEnabled());
  // The JPEG range follows "Internal JPEG"; the track bar stays.
  Child<QCheckBox>(window.get(), "CheckBoxJPG")->setChecked(false);
  QVERIFY(!Child<QWidget>(window.get(), "RadioButtonVar")->isEnabled());
  QVERIFY(Child<QWidget>(window.get(), "TrackBar1")->isEnabled());
}

// Button3 restores the listed options to their start-up values. EditCustomMaxX keeps the 3000
// entered, and ComboBoxStep is expected to remain at index 0.
void StartupTest::returnToDefaultsKeepsCustomMaximum() {
  AppHome home;
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  const QList<OptionValue> changed = {
      {"CheckBoxSwitchTo1", false}, {"CheckBoxCLAnalyze", false}, {"CheckBoxAutoResize", false},
      {"ComboBoxUserMaxSize", 0},   {"EditCustomMaxX", "3000"},   {"RadioButtonCustomSize", true},
      {"EditCustomTargetX", "10"},  {"ComboBoxInterpolation", 4}, {"ComboBoxAspectRatio", 3},
      {"EditFileSizeGain", "25"},   {"ComboBoxStep", 0}};
  for (const OptionValue& option : changed) SetOption(window.get(), option);
  Click(Child<QPushButton>(window.get(), "Button3"));
  const QList<OptionValue> expected = {
      {"CheckBoxSwitchTo1", true},   {"CheckBoxCLAnalyze", true},  {"CheckBoxAutoResize", true},
      {"ComboBoxUserMaxSize", 5},    {"EditCustomMaxX", "3000"},   {"RadioButtonAutoSize", true},
      {"EditCustomTargetX", "1024"}, {"ComboBoxInterpolation", 1}, {"ComboBoxAspectRatio", 0},
      {"EditFileSizeGain", "0"},     {"ComboBoxStep", 0}};
  for (const OptionValue& option : expected)
    QVERIFY2(OptionOf(window.get(), option.name) == option.value, option.name);
  // After Button3, auto resize is on with index 5 and the auto-size radio, so both custom groups
  // are disabled again.
  QVERIFY(!Child<QWidget>(window.get(), "EditCustomMaxX")->isEnabled());
  QVERIFY(!Child<QWidget>(window.get(), "EditCustomTargetX")->isEnabled());
}

void StartupTest::helpOpensTheManualAtTheFocusedTab() {
  AppHome home;
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(window.get()));

  // The manual in a window of the program, from its start.
  Child<QAction>(window.get(), "ActionHelp")->trigger();
  // ShownViewer returns the shown text browser named HelpWindow. The first trigger opens the
  // manual's file with no fragment.
  QTextBrowser* help = ShownViewer(window.get(), "HelpWindow");
  QVERIFY(help);
  QVERIFY(help->source().isLocalFile());
  QVERIFY(QFileInfo::exists(help->source().toLocalFile()));
  QVERIFY(help->source().fragment().isEmpty());
  QCOMPARE(TopLine(help), QString("Pelmora user manual"));

  // F1 opens it at the section of the tab that holds the focus, with that section's heading at
  // the top.
  const struct {
    int page;
    const char* control;
    const char* anchor;
    const char* heading;
  } cases[] = {{3, "EditInputFolder", "batch", "The Batch tab"},
               {4, "EditFileSizeGain", "options", "The Options tab"},
               {2, "EditName", "converters", "The Converters tab"},
               {1, "EditUserSimilarity", "analysis", "The Analysis tab"},
               {0, "Button1", "images", "The main window and the Images tab"}};
  for (const auto& c : cases) {
    // The main window is activated again before each press so F1 reaches its focused control.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    Child<QTabWidget>(window.get(), "PageControl1")->setCurrentIndex(c.page);
    Child<QWidget>(window.get(), c.control)->setFocus();
    // The key goes to whichever widget holds the focus, as a user's key press would.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QCOMPARE(help->source().fragment(), QString(c.anchor));
    QCOMPARE(TopLine(help), QString(c.heading));
  }
  QVERIFY(dialogs.messages.isEmpty());
}

// About produces one message of three paragraphs separated by blank lines. The first is the
// program name and version, and the second starts with "Homepage: ".
void StartupTest::aboutBox() {
  AppHome home;
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  Child<QAction>(window.get(), "ActionAbout")->trigger();
  QCOMPARE(dialogs.messages.size(), 1);
  const QStringList paragraphs = dialogs.messages[0].split("\n\n");
  QCOMPARE(paragraphs.size(), 3);
  QCOMPARE(paragraphs[0], QString("Pelmora 5.4.20 beta"));
  QVERIFY(paragraphs[1].startsWith("Homepage: "));
}

// QTEST_MAIN creates the application object and runs every test slot. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(StartupTest)
#include "test_startup.moc"

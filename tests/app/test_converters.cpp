// The Converters tab: the editor's Add, Set, Clear and Delete with their messages and colours,
// the colour and executable choosers, the save question when another converter is clicked,
// and Test with a real converter.
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "analysis/analysis_session.h"
#include "app/graph_chart.h"
#include "app/image_view.h"
#include "app_fixture.h"

using namespace pelmora;

namespace {

struct Editor {
  QString name, extension, fileName, parameters;
};

void FillEditor(QWidget* window, const Editor& editor) {
  Child<QLineEdit>(window, "EditName")->setText(editor.name);
  Child<QLineEdit>(window, "EditExtension")->setText(editor.extension);
  Child<QLineEdit>(window, "EditFileName")->setText(editor.fileName);
  Child<QLineEdit>(window, "EditParameters")->setText(editor.parameters);
}

Editor ShownEditor(QWidget* window) {
  return {Child<QLineEdit>(window, "EditName")->text(),
          Child<QLineEdit>(window, "EditExtension")->text(),
          Child<QLineEdit>(window, "EditFileName")->text(),
          Child<QLineEdit>(window, "EditParameters")->text()};
}

void Press(QWidget* window, const char* button) { Click(Child<QPushButton>(window, button)); }

QStringList Captions(QWidget* window) {
  QStringList captions;
  auto* list = Child<QListWidget>(window, "CheckListBox1");
  for (int i = 0; i < list->count(); ++i) captions << list->item(i)->text();
  return captions;
}

uint32_t ColorOf(TForm1& window, size_t index) {
  return window.Session().settings().converters[index].info.Color;
}

const char* kTwoConverters =
    "[Converters]\nConvertersCount=2\n"
    "Name1=IM\nExtension1=jpg\nFileName1=/usr/bin/convert\n"
    "Parameters1=<InputFile> -quality <Quality> <OutputFile>\nColor1=40191\nChecked1=0\n"
    "Name2=Other\nExtension2=jpg\nFileName2=/usr/bin/convert\n"
    "Parameters2=<InputFile> <OutputFile>\nColor2=255\nChecked2=0\n";

}  // namespace

class ConvertersTest : public QObject {
  Q_OBJECT

 private slots:
  void addSetDeleteWithTheirRulesAndColours();
  void colourAndExecutableChoosers();
  void saveQuestionWhenAnotherConverterIsClicked();
  void testRunsARealConverter();
  void testRefusals();
};

void ConvertersTest::addSetDeleteWithTheirRulesAndColours() {
  AppHome home;
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  const int seriesAtStart = window->Chart().SeriesCount();

  FillEditor(window.get(),
             {"My conv", "JPG", "/usr/bin/convert", "<InputFile> -quality <Quality> <OutputFile>"});
  Press(window.get(), "ButtonAdd");
  QCOMPARE(Captions(window.get()), QStringList{"My_conv JPG"});
  QCOMPARE(ColorOf(*window, 0), 0xFF0000u);                    // blue: the first of the Add cycle
  QCOMPARE(window->Chart().SeriesCount(), seriesAtStart + 1);  // its own line
  QCOMPARE(Child<QListWidget>(window.get(), "CheckListBox1")->item(0)->checkState(), Qt::Unchecked);
  QCOMPARE(Child<QListWidget>(window.get(), "CheckListBox1")->currentRow(), 0);

  // Same name as the last item: its colour. A new name with two items listed: red.
  FillEditor(window.get(), {"My conv", "gif", "/usr/bin/convert", "<InputFile> <OutputFile>"});
  Press(window.get(), "ButtonAdd");
  QCOMPARE(ColorOf(*window, 1), 0xFF0000u);
  QCOMPARE(window->Chart().SeriesCount(), seriesAtStart + 1);  // no "<Quality>": no line
  FillEditor(window.get(), {"", "png", "/usr/bin/convert", "<InputFile> <OutputFile>"});
  Press(window.get(), "ButtonAdd");
  QCOMPARE(Captions(window.get()), (QStringList{"My_conv JPG", "My_conv GIF", "UnNamed PNG"}));
  QCOMPARE(ColorOf(*window, 2), 0x0000FFu);

  // Set with three items listed and no colour chosen: gray; the caption follows.
  Child<QListWidget>(window.get(), "CheckListBox1")->setCurrentRow(0);
  FillEditor(window.get(), {"Renamed", "jpeg", "/usr/bin/convert",
                            "<InputFile> -quality <Quality> <OutputFile>"});
  Press(window.get(), "ButtonSet");
  QCOMPARE(Captions(window.get())[0], QString("Renamed JPEG"));
  QCOMPARE(ColorOf(*window, 0), 0x808080u);
  QCOMPARE(window->Chart().SeriesCount(), seriesAtStart + 2);  // every Set makes a new line
  QVERIFY(dialogs.messages.isEmpty());

  // Refusals: missing program, placeholders written in the wrong case.
  FillEditor(window.get(), {"X", "jpg", "/no/such/program", "<InputFile> <OutputFile>"});
  Press(window.get(), "ButtonAdd");
  FillEditor(window.get(), {"X", "jpg", "/usr/bin/convert", "<inputfile> -o <OutputFile>"});
  Press(window.get(), "ButtonAdd");
  Press(window.get(), "ButtonSet");
  QCOMPARE(
      dialogs.messages,
      (QStringList{"The file \"/no/such/program\" is not exists!",
                   "The values \"<InputFile>\", \"<OutputFile>\" should exists in parameters!",
                   "The values \"<InputFile>\", \"<OutputFile>\" should exists in parameters!"}));
  QCOMPARE(Captions(window.get()).size(), 3);

  // Delete removes the selected item and empties the editor; Set then has nothing selected.
  Child<QListWidget>(window.get(), "CheckListBox1")->setCurrentRow(1);
  Press(window.get(), "ButtonDelete");
  QCOMPARE(Captions(window.get()), (QStringList{"Renamed JPEG", "UnNamed PNG"}));
  QCOMPARE(ShownEditor(window.get()).parameters, QString());
  FillEditor(window.get(), {"X", "jpg", "/usr/bin/convert", "<InputFile> <OutputFile>"});
  Press(window.get(), "ButtonSet");
  QCOMPARE(dialogs.messages.last(), QString("No selected item!"));
  Press(window.get(), "ButtonClear");
  QCOMPARE(ShownEditor(window.get()).name, QString());
}

void ConvertersTest::colourAndExecutableChoosers() {
  AppHome home;
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  auto* panel = Child<QWidget>(window.get(), "PanelColor");
  const QColor face = window->palette().color(QPalette::Button);
  QCOMPARE(panel->palette().color(QPalette::Window), face);

  // The colour dialog starts from the panel's colour; Cancel keeps it.
  QTest::mouseClick(panel, Qt::LeftButton);
  QCOMPARE(dialogs.colorPresets, QList<QColor>{face});
  QCOMPARE(panel->palette().color(QPalette::Window), face);
  dialogs.colors << QColor(1, 2, 3);
  QTest::mouseClick(panel, Qt::LeftButton);
  QCOMPARE(panel->palette().color(QPalette::Window), QColor(1, 2, 3));

  dialogs.openAnswers << "/usr/bin/convert";
  Click(Child<QToolButton>(window.get(), "SpeedButton1"));
  QCOMPARE(dialogs.fileDialogTitles, QStringList{"Choose converter"});
  QCOMPARE(Child<QLineEdit>(window.get(), "EditFileName")->text(), QString("/usr/bin/convert"));

  Child<QLineEdit>(window.get(), "EditParameters")->setText("<InputFile> <OutputFile>");
  Press(window.get(), "ButtonAdd");
  QCOMPARE(ColorOf(*window, 0), 0x030201u);
}

void ConvertersTest::saveQuestionWhenAnotherConverterIsClicked() {
  AppHome home(kTwoConverters);
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  auto* list = Child<QListWidget>(window.get(), "CheckListBox1");
  QCOMPARE(Captions(window.get()), (QStringList{"IM JPG", "Other JPG"}));
  const Editor first = {"IM", "jpg", "/usr/bin/convert",
                        "<InputFile> -quality <Quality> <OutputFile>"};

  ClickItem(list, 0);
  QCOMPARE(ShownEditor(window.get()).parameters, first.parameters);
  QVERIFY(dialogs.questions.isEmpty());

  // Yes with a template that lacks "<OutputFile>": the message, and the first item stays,
  // showing its stored values again.
  Child<QLineEdit>(window.get(), "EditParameters")->setText("<InputFile> -o");
  dialogs.answers << true;
  ClickItem(list, 1);
  QCOMPARE(dialogs.questions, QStringList{"Converter properties has been changed. Save changes?"});
  QCOMPARE(
      dialogs.messages,
      QStringList{"The values \"<InputFile>\", \"<OutputFile>\" should exists in parameters!"});
  QCOMPARE(list->currentRow(), 0);
  QCOMPARE(ShownEditor(window.get()).parameters, first.parameters);
  QCOMPARE(window->Session().settings().converters[0].info.Parameters,
           first.parameters.toStdString());

  // No: the edits are dropped and the clicked item is shown.
  Child<QLineEdit>(window.get(), "EditName")->setText("Dropped");
  dialogs.answers << false;
  ClickItem(list, 1);
  QCOMPARE(list->currentRow(), 1);
  QCOMPARE(ShownEditor(window.get()).name, QString("Other"));
  QCOMPARE(Captions(window.get())[0], QString("IM JPG"));

  // Yes with valid edits: the shown item is set, then the clicked one is shown.
  Child<QLineEdit>(window.get(), "EditName")->setText("Kept name");
  dialogs.answers << true;
  ClickItem(list, 0);
  QCOMPARE(Captions(window.get()), (QStringList{"IM JPG", "Kept_name JPG"}));
  QCOMPARE(list->currentRow(), 0);
  QCOMPARE(ShownEditor(window.get()).name, QString("IM"));
  QCOMPARE(dialogs.questions.size(), 3);

  // Showing an item is not an edit: clicking the next asks nothing.
  ClickItem(list, 1);
  QCOMPARE(dialogs.questions.size(), 3);
  // A check mark set in the list is what the analysis uses.
  list->item(1)->setCheckState(Qt::Checked);
  QVERIFY(window->Session().settings().converters[1].checked);
}

void ConvertersTest::testRunsARealConverter() {
  AppHome home;
  const QString image = home.Path("pattern.bmp");
  QVERIFY(WritePatternBmp(image, 64, 48));
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  FillEditor(window.get(),
             {"IM", "jpg", "/usr/bin/convert", "<InputFile> -quality <Quality> <OutputFile>"});
  Child<QSlider>(window.get(), "TrackBar1")->setValue(80);

  dialogs.openAnswers << image;
  dialogs.saveAnswers << home.Path("result.bmp");
  Press(window.get(), "ButtonText");
  QCOMPARE(dialogs.fileDialogTitles, (QStringList{"Open image", "Save the best choice"}));
  QVERIFY(QFile::exists(home.Path("result.jpg")));
  QVERIFY(!QFile::exists(home.Path("result.bmp")));
  auto* rows = Child<QTreeWidget>(window.get(), "ListView1");
  QCOMPARE(rows->topLevelItem(0)->text(1), QString("pattern.bmp"));
  QCOMPARE(rows->topLevelItem(1)->text(1), QString("result.jpg"));
  QCOMPARE(rows->topLevelItem(1)->text(3), QString("64"));
  QVERIFY(Child<TpelImageCtrl>(window.get(), "pelImageCtrl2")->HasImage());
  QVERIFY(dialogs.messages.isEmpty());

  // The same name again: No keeps the old result.
  dialogs.openAnswers << image;
  dialogs.saveAnswers << home.Path("result.bmp");
  dialogs.answers << false;
  Press(window.get(), "ButtonText");
  QCOMPARE(dialogs.questions,
           QStringList{"The file \"" + home.Path("result.jpg") + "\" already exists. Overwrite?"});
  QCOMPARE(dialogs.messages, QStringList{"Testing canceled!"});
}

void ConvertersTest::testRefusals() {
  AppHome home;
  const QString image = home.Path("pattern.bmp");
  QVERIFY(WritePatternBmp(image, 16, 16));
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);

  FillEditor(window.get(), {"X", "jpg", "/no/such/program", "<InputFile> <OutputFile>"});
  Press(window.get(), "ButtonText");
  QCOMPARE(dialogs.messages, QStringList{"The file \"/no/such/program\" is not exists!"});
  QVERIFY(dialogs.fileDialogTitles.isEmpty());

  // The image dialog cancelled with no Image 1.
  FillEditor(window.get(), {"X", "jpg", "/bin/true", "<InputFile> <OutputFile>"});
  Press(window.get(), "ButtonText");
  QCOMPARE(dialogs.messages.last(), QString("Error of opening image"));

  // A program that writes nothing.
  dialogs.openAnswers << image;
  dialogs.saveAnswers << home.Path("nothing.bmp");
  Press(window.get(), "ButtonText");
  QCOMPARE(dialogs.messages.last(), QString("File, which converter should make, not found"));
  QCOMPARE(Child<QTreeWidget>(window.get(), "ListView1")->topLevelItem(1)->text(1),
           QString("Not loaded..."));
}

QTEST_MAIN(ConvertersTest)
#include "test_converters.moc"

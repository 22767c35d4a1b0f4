// ConvertersPage (the "Converters" tab): the built-in coders' options at the top, the list of
// external converters with their check marks, and the editor below it with Add, Set, Clear,
// Delete and Test. The list's rules (names, colours, placeholders, series) are the converter
// list's; the tab shows it and asks the questions.
#pragma once

#include <cstdint>

#include <QList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;

namespace pelmora {

struct ConverterEditor;
struct Settings;
class WindowContext;

class ConvertersPage final : public QWidget {
  Q_OBJECT

 public:
  explicit ConvertersPage(WindowContext& context, QWidget* parent = nullptr);

  void ShowSettings(const Settings& settings);
  void ReadControls(Settings& settings) const;

  void TrackBar1Change();
  void CheckBoxJPGClick();
  // The list shows the session's converters; `select` is the row to select (-1: none).
  void ShowConverterList(int select);
  void ButtonAddClick();
  void ButtonSetClick();
  void ButtonDeleteClick();
  void ButtonClearClick();
  void CheckListBox1Click(int clicked);
  void PanelColorClick();
  void SpeedButton1Click();
  void ButtonTextClick();
  // Test cannot act while a long operation runs.
  void EnableCommands(bool idle);
  QList<QWidget*> KeyForwardingControls() const;

 signals:
  // A converter's line series was made or changed: the graph is drawn again.
  void graphChanged();
  // The Test command opens its picture as Image 1 does (the left column's Image 1 command).
  void openImage1Requested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ConverterEditor EditorFields() const;
  void ShowEditor(const ConverterEditor& editor);
  // kNoColor shows the panel's neutral face: no colour chosen.
  void SetPanelColor(uint32_t color);

  WindowContext& context_;
  bool converterEdited_ = false;  // ConverterEdited
  int shownConverterIndex_ = -1;  // ShownConverterIndex
  bool selectingConverter_ = false;
  uint32_t panelColorValue_ = 0;  // the editor's colour (kNoColor: none chosen)

  QCheckBox* checkBoxJPG_ = nullptr;
  QRadioButton* radioButtonVar_ = nullptr;
  QRadioButton* radioButtonFix_ = nullptr;
  QSlider* trackBar1_ = nullptr;
  QLabel* labelQuality_ = nullptr;
  QCheckBox* checkBoxGIF_ = nullptr;
  QCheckBox* checkBoxPNG_ = nullptr;
  QCheckBox* checkBoxWebP_ = nullptr;
  QCheckBox* checkBoxAVIF_ = nullptr;
  QCheckBox* checkBoxJXL_ = nullptr;
  QComboBox* comboBoxFormatQualities_ = nullptr;  // search or sweep
  QCheckBox* checkBoxImage2_ = nullptr;
  QListWidget* checkListBox1_ = nullptr;
  QLineEdit* editName_ = nullptr;
  QLineEdit* editExtension_ = nullptr;
  QLineEdit* editFileName_ = nullptr;
  QLineEdit* editParameters_ = nullptr;
  QComboBox* comboBoxInput_ = nullptr;  // the input form
  QLineEdit* editDecode_ = nullptr;     // the decode template
  QFrame* panelColor_ = nullptr;
  QPushButton* buttonText_ = nullptr;
};

}  // namespace pelmora

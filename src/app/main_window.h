// TForm1: the main window. It builds the left column, the menu and the five tabs, binds the
// option controls to the session's settings, and turns every click into one call of the core
// (the analysis session, the converter list, the batch runner), then shows what the core
// reports. The handlers keep the names of the commands they serve; the tab pages, the converter
// editor, the batch tab, the settings binding and the menu live in their own files.
#pragma once

#include <cstdint>
#include <memory>

#include <QMainWindow>
#include <QSet>
#include <QString>
#include <QStringList>

#include "analysis/analysis_host.h"
#include "app/user_dialogs.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;

namespace pelmora {

class AnalysisSession;
class BatchRunner;
class GraphChart;
class TpelImageCtrl;
class WindowHost;
struct ConverterEditor;

class TForm1 final : public QMainWindow {
  Q_OBJECT

 public:
  // Builds the window and runs the start-up steps (settings, converter list, graph series, the
  // command-line check). `arguments` are the command-line arguments after the program's name.
  TForm1(UserDialogs& dialogs, const QStringList& arguments, QWidget* parent = nullptr);
  ~TForm1() override;

  AnalysisSession& Session() { return *session_; }
  BatchRunner& Batch() { return *batch_; }
  UserDialogs& Dialogs() { return dialogs_; }
  GraphChart& Chart() { return *chart_; }

  // The core reports a change (WindowHost::Notify).
  void HostNotify(HostEvent event, int index);
  // Closing was asked for while a long operation ran: it winds down, then the window closes.
  bool ClosePending() const { return closePending_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // ---- building (main_window.cpp and one file per page) ----
  void BuildMenu();
  QWidget* BuildLeftColumn();
  QWidget* BuildImagesPage();
  QWidget* BuildAnalysisPage();
  QWidget* BuildConvertersPage();
  QWidget* BuildBatchPage();
  QWidget* BuildOptionsPage();
  void FitWindowAroundPages();
  void ApplyWindowPlacement();
  void StoreWindowPlacement();
  void ForwardKeysAndMouse();

  // ---- settings binding (settings_binding.cpp) ----
  void ShowSettings();
  void ReadControls();
  void ShowConverterList(int select);

  // ---- left column and the Images tab (image_commands.cpp, images_page.cpp) ----
  void Button1Click();
  void Button2Click();
  void ButtonCompareClick();
  void ButtonAnalyzeClick();
  void ButtonSaveClick();
  void LabelLastErrorClick();
  void ToolButtonAdapt2Click();
  void ToolButtonClear2Click();
  void ToolButtonSingularClick();
  void ToolButtonIm1Click();
  void ToolButtonIm2Click();
  void ToolButtonFitClick();
  void ShowImage1Only();
  void ShowImage2Only();
  void TabSheet1Resize();
  bool FormKeyDown(QKeyEvent* event);
  void pelImageCtrl1MouseMove(int x, int y);
  void FormMouseMove();
  void ShowDisplay();
  void ShowImageRow(int row);
  void ShowImage(int slot);

  // ---- the Analysis tab (analysis_page.cpp) ----
  void Button4Click();
  void CheckBoxLabelsClick();
  void ShowGraph();

  // ---- the Converters tab (converter_editor.cpp) ----
  void TrackBar1Change();
  void CheckBoxJPGClick();
  ConverterEditor EditorFields() const;
  void ShowEditor(const ConverterEditor& editor);
  void SetPanelColor(uint32_t color);
  void ButtonAddClick();
  void ButtonSetClick();
  void ButtonDeleteClick();
  void ButtonClearClick();
  void CheckListBox1Click(int clicked);
  void PanelColorClick();
  void SpeedButton1Click();
  void ButtonTextClick();

  // ---- the Batch tab (batch_page.cpp) ----
  void ButtonRefreshClick();
  void ButtonClearListClick();
  void ButtonProcessClick();
  void ChooseBatchFolder(QLineEdit* edit);
  void ListView2DblClick();
  void ShowBatchList(int changedRow);
  void ShowBatchCounters();

  // ---- the Options tab (options_page.cpp) ----
  void Button3Click();
  void UpdateOptionEnabling();

  // ---- menu, help, command line (main_window_menu.cpp, main_window.cpp) ----
  void ActionImagesExecute(int page);
  void ActionHelpExecute();
  void ShowHelpFor(QWidget* focused);
  void ButtonAboutClick();
  void Timer1Timer();

  // A long operation (compare, analysis, batch, converter test) pumps events while it runs;
  // closing the window meanwhile waits for its end.
  void BeginLongOperation() { ++busy_; }
  void EndLongOperation();

  UserDialogs& dialogs_;
  QStringList arguments_;
  std::unique_ptr<WindowHost> host_;
  std::unique_ptr<AnalysisSession> session_;
  std::unique_ptr<BatchRunner> batch_;
  FileDialogState openDialog1_;  // "Open image"
  FileDialogState openDialog2_;  // "Choose converter"
  FileDialogState saveDialog1_;  // "Save the best choice"
  bool binding_ = false;         // controls are being set from the settings
  bool converterEdited_ = false;    // ConverterEdited
  int shownConverterIndex_ = -1;    // ShownConverterIndex
  bool selectingConverter_ = false;
  uint32_t panelColorValue_ = 0;  // the converter editor's colour (kNoColor: none chosen)
  int busy_ = 0;
  bool closePending_ = false;
  bool settingsWritten_ = false;

  // Menu.
  QAction* actionOpen1_ = nullptr;
  QAction* actionOpen2_ = nullptr;
  QAction* actionSave_ = nullptr;
  QAction* actionCompare_ = nullptr;
  QAction* actionAnalyze_ = nullptr;
  QAction* viewActions_[5] = {};

  // Left column.
  QPushButton* button1_ = nullptr;
  QPushButton* button2_ = nullptr;
  QPushButton* buttonCompare_ = nullptr;
  QPushButton* buttonAnalyze_ = nullptr;
  QLabel* labelBestChoice_ = nullptr;
  QLineEdit* edit1_ = nullptr;
  QLineEdit* edit2_ = nullptr;
  QLabel* labelSize_ = nullptr;
  QPushButton* buttonSave_ = nullptr;
  QLabel* labelLastError_ = nullptr;

  QTabWidget* pageControl_ = nullptr;
  QWidget* tabSheets_[5] = {};

  // Images tab.
  QTreeWidget* listView1_ = nullptr;
  QToolBar* toolBarFit_ = nullptr;
  QToolButton* toolButtonSingular_ = nullptr;
  QToolButton* toolButtonIm1_ = nullptr;
  QToolButton* toolButtonIm2_ = nullptr;
  QToolButton* toolButtonFit_ = nullptr;
  QToolButton* toolButtonAdapt2_ = nullptr;
  QToolButton* toolButtonClear2_ = nullptr;
  QFrame* panelColor1_ = nullptr;
  QFrame* panelColor2_ = nullptr;
  QFrame* panelColorDifference_ = nullptr;
  QLabel* labelR_ = nullptr;
  QLabel* labelG_ = nullptr;
  QLabel* labelB_ = nullptr;
  QWidget* viewArea_ = nullptr;
  TpelImageCtrl* view1_ = nullptr;
  TpelImageCtrl* view2_ = nullptr;
  int view1Width_ = 0;  // view 1's width beside view 2: half the tab's width minus its border

  // Analysis tab.
  QComboBox* comboBoxX_ = nullptr;
  QComboBox* comboBoxY_ = nullptr;
  QComboBox* comboBoxStep_ = nullptr;
  QLineEdit* editUserSimilarity_ = nullptr;
  QCheckBox* checkBoxLabels_ = nullptr;
  QCheckBox* checkBoxOtherLabels_ = nullptr;
  GraphChart* chart_ = nullptr;

  // Converters tab.
  QCheckBox* checkBoxJPG_ = nullptr;
  QRadioButton* radioButtonVar_ = nullptr;
  QRadioButton* radioButtonFix_ = nullptr;
  QSlider* trackBar1_ = nullptr;
  QLabel* labelQuality_ = nullptr;
  QCheckBox* checkBoxGIF_ = nullptr;
  QCheckBox* checkBoxPNG_ = nullptr;
  QCheckBox* checkBoxImage2_ = nullptr;
  QListWidget* checkListBox1_ = nullptr;
  QLineEdit* editName_ = nullptr;
  QLineEdit* editExtension_ = nullptr;
  QLineEdit* editFileName_ = nullptr;
  QLineEdit* editParameters_ = nullptr;
  QFrame* panelColor_ = nullptr;

  // Batch tab.
  QLineEdit* editInputFolder_ = nullptr;
  QLineEdit* editOutputFolder_ = nullptr;
  QToolButton* speedButtonInputFolder_ = nullptr;
  QToolButton* speedButtonOutputFolder_ = nullptr;
  QPushButton* buttonRefresh_ = nullptr;
  QPushButton* buttonClearList_ = nullptr;
  QPushButton* buttonProcess_ = nullptr;
  QComboBox* comboBoxFilter_ = nullptr;
  QCheckBox* checkBoxAutoscroll_ = nullptr;
  QLabel* labelProcessed_ = nullptr;
  QLabel* labelOptimized_ = nullptr;
  QLabel* labelSaved_ = nullptr;
  QTreeWidget* listView2_ = nullptr;

  // Options tab.
  QCheckBox* checkBoxSwitchTo1_ = nullptr;
  QCheckBox* checkBoxSwitchTo2_ = nullptr;
  QCheckBox* checkBoxBestTo2_ = nullptr;
  QCheckBox* checkBoxClear2_ = nullptr;
  QCheckBox* checkBoxCompareAddPoint_ = nullptr;
  QCheckBox* checkBoxCLAnalyze_ = nullptr;
  QCheckBox* checkBoxAutoResize_ = nullptr;
  QComboBox* comboBoxUserMaxSize_ = nullptr;
  QLabel* labelCustomMaxSize_ = nullptr;
  QLineEdit* editCustomMaxX_ = nullptr;
  QLineEdit* editCustomMaxY_ = nullptr;
  QRadioButton* radioButtonAutoSize_ = nullptr;
  QRadioButton* radioButtonCustomSize_ = nullptr;
  QLineEdit* editCustomTargetX_ = nullptr;
  QLineEdit* editCustomTargetY_ = nullptr;
  QLabel* labelAspectRatio_ = nullptr;
  QComboBox* comboBoxAspectRatio_ = nullptr;
  QComboBox* comboBoxInterpolation_ = nullptr;
  QLineEdit* editFileSizeGain_ = nullptr;

  QTimer* timer1_ = nullptr;
  QSet<QObject*> keyForwarders_;    // controls whose keys FormKeyDown sees first
  QSet<QObject*> mouseForwarders_;  // parts of the window whose mouse moves clear the readout
};

}  // namespace pelmora

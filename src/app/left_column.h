// LeftColumn ("PanelLeft"): the column beside the tabs. The Image 1, Image 2, Compare and
// Analyze buttons, the best choice with its similarity boxes and size line, Save, and the error
// label; the commands behind them, and how the column shows the session's display state.
#pragma once

#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace pelmora {

class WindowContext;
class TextViewer;

class LeftColumn final : public QWidget {
  Q_OBJECT

 public:
  explicit LeftColumn(WindowContext& context, QWidget* parent = nullptr);

  void Button1Click();
  void Button2Click();
  void ButtonCompareClick();
  void ButtonAnalyzeClick();
  void ButtonSaveClick();
  void LabelLastErrorClick();
  // The name the Save dialog proposes: Image 1's name with the best result's extension, in the
  // folder chosen last (else the dialog's initial folder, else Image 1's folder).
  QString ProposedSaveName() const;

  // The session's display state: best choice, boxes, size line, error label, Analyze caption.
  void ShowDisplay();
  // The image commands (and Save, when the best choice may be saved) are disabled while a long
  // operation runs; Analyze stays enabled while it is the Stop of a running analysis.
  void EnableCommands(bool idle, bool saveEnabled, bool analyzeEnabled);
  // The error label names an image that was not opened because a run was going on.
  void ShowOpenRefused();
  // The controls whose keys go to the Images tab's keyboard commands first.
  QList<QWidget*> KeyForwardingControls() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  WindowContext& context_;
  QPushButton* button1_ = nullptr;
  QPushButton* button2_ = nullptr;
  QPushButton* buttonCompare_ = nullptr;
  QPushButton* buttonAnalyze_ = nullptr;
  QLabel* labelBestChoice_ = nullptr;
  QLineEdit* edit1_ = nullptr;
  QLineEdit* edit2_ = nullptr;
  QLineEdit* editSsim_ = nullptr;
  QLabel* labelSize_ = nullptr;
  QLabel* labelBestPixelSize_ = nullptr;  // "1000 x 750, reduced"
  QPushButton* buttonSave_ = nullptr;
  QLabel* labelLastError_ = nullptr;
  TextViewer* errorsLog_ = nullptr;
};

}  // namespace pelmora

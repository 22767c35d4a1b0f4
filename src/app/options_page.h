// OptionsPage (the "Options" tab): the tab switches, storing the best choice, clearing Image 2,
// the Compare point, the command-line analysis, the reduction of large images with its limit,
// target size, aspect ratio and interpolation, the minimum file size gain, the number of worker
// threads, and "Return to defaults". Custom sizes are enabled only while they apply.
#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace pelmora {

struct Settings;
class WindowContext;

class OptionsPage final : public QWidget {
  Q_OBJECT

 public:
  explicit OptionsPage(WindowContext& context, QWidget* parent = nullptr);

  void ShowSettings(const Settings& settings);
  void ReadControls(Settings& settings) const;

  void Button3Click();
  void UpdateOptionEnabling();

 private:
  WindowContext& context_;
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
  QSpinBox* spinEditJobs_ = nullptr;        // worker threads; 0 shows "All cores"
  QSpinBox* spinEditMaxPixels_ = nullptr;   // the largest picture a reader may make
  QSpinBox* spinEditWebPMethod_ = nullptr;  // the library encoders' effort
  QSpinBox* spinEditAvifSpeed_ = nullptr;
  QSpinBox* spinEditJxlEffort_ = nullptr;
  QComboBox* comboBoxMetadata_ = nullptr;  // keep, strip, none
  QCheckBox* checkBoxFlatten_ = nullptr;
};

}  // namespace pelmora

/*
 * Builds the Options tab and keeps its controls and the session's settings in step. Nearly every
 * control's change signal calls WindowContext::ReadControls; the reduction check box, the limit
 * list and the two target radio buttons reach it through UpdateOptionEnabling, which first enables
 * the group's parts and then reads the controls. ShowSettings writes a Settings into the controls
 * and ReadControls copies the same fields back, so a field added to one must be added to the
 * other. Button3Click resets the settings and shows them again inside a BindingScope.
 */
#include "app/options_page.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "analysis/analysis_session.h"
#include "analysis/option_lists.h"
#include "analysis/settings.h"
#include "app/combo_list.h"
#include "app/window_context.h"

namespace pelmora {

namespace {

// The object name lets the control be found by name; the caption is the only other thing set.
QCheckBox* MakeCheckBox(const char* name, const char* caption) {
  auto* box = new QCheckBox(caption);
  box->setObjectName(name);
  return box;
}

// Number fields are plain text edits at most 60 pixels wide; their text goes into the settings as
// a string without being parsed here.
QLineEdit* MakeNumberEdit(const char* name) {
  auto* edit = new QLineEdit;
  edit->setObjectName(name);
  edit->setMaximumWidth(60);
  return edit;
}

}  // namespace

OptionsPage::OptionsPage(WindowContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);

  checkBoxSwitchTo1_ =
      MakeCheckBox("CheckBoxSwitchTo1", "Switch to Images tab after image opening");
  checkBoxSwitchTo2_ =
      MakeCheckBox("CheckBoxSwitchTo2", "Switch to Analysis tab before image analize");
  checkBoxBestTo2_ = MakeCheckBox("CheckBoxBestTo2", "Store Best choice to Image 2 after analysis");
  checkBoxClear2_ = MakeCheckBox("CheckBoxClear2", "Clear Image 2 after Image 1 is loaded");
  checkBoxCompareAddPoint_ =
      MakeCheckBox("CheckBoxCompareAddPoint", "Add point to graph after comparing images");
  checkBoxCLAnalyze_ =
      MakeCheckBox("CheckBoxCLAnalyze", "Analyze image after opening in command line mode");
  // The six switches are stacked one per row, and any toggle copies every control back into the
  // settings.
  for (QCheckBox* box : {checkBoxSwitchTo1_, checkBoxSwitchTo2_, checkBoxBestTo2_, checkBoxClear2_,
                         checkBoxCompareAddPoint_, checkBoxCLAnalyze_}) {
    layout->addWidget(box);
    connect(box, &QCheckBox::toggled, &context_, &WindowContext::ReadControls);
  }

  auto* resize = new QGroupBox;
  resize->setObjectName("GroupBoxResize");
  auto* grid = new QGridLayout(resize);
  checkBoxAutoResize_ =
      MakeCheckBox("CheckBoxAutoResize", "Autoresize image, if it's size greater, then...");
  comboBoxUserMaxSize_ = MakeList("ComboBoxUserMaxSize", kMaxSizeItems);
  labelCustomMaxSize_ = new QLabel("Custom:");
  labelCustomMaxSize_->setObjectName("LabelCustomMaxSize");
  editCustomMaxX_ = MakeNumberEdit("EditCustomMaxX");
  editCustomMaxY_ = MakeNumberEdit("EditCustomMaxY");
  // Both radio buttons end up with the group box as parent, so Qt's auto-exclusivity lets only one
  // of them be checked.
  radioButtonAutoSize_ = new QRadioButton("Auto (3/4, 1/2, 1/3, 1/4)");
  radioButtonAutoSize_->setObjectName("RadioButtonAutoSize");
  radioButtonCustomSize_ = new QRadioButton("Custom");
  radioButtonCustomSize_->setObjectName("RadioButtonCustomSize");
  editCustomTargetX_ = MakeNumberEdit("EditCustomTargetX");
  editCustomTargetY_ = MakeNumberEdit("EditCustomTargetY");
  labelAspectRatio_ = new QLabel("Aspect ratio:");
  labelAspectRatio_->setObjectName("LabelAspectRatio");
  comboBoxAspectRatio_ = MakeList("ComboBoxAspectRatio", kAspectRatioItems);
  comboBoxInterpolation_ = MakeList("ComboBoxInterpolation", kInterpolationItems);
  editFileSizeGain_ = MakeNumberEdit("EditFileSizeGain");

  // The check box spans all four columns; the custom X and Y edits sit in columns 2 and 3 on the
  // limit row and the target row, so the two pairs line up.
  grid->addWidget(checkBoxAutoResize_, 0, 0, 1, 4);
  grid->addWidget(comboBoxUserMaxSize_, 1, 0);
  grid->addWidget(labelCustomMaxSize_, 1, 1);
  grid->addWidget(editCustomMaxX_, 1, 2);
  grid->addWidget(editCustomMaxY_, 1, 3);
  grid->addWidget(new QLabel("Target size:"), 2, 0);
  grid->addWidget(radioButtonAutoSize_, 3, 0);
  grid->addWidget(radioButtonCustomSize_, 4, 0);
  grid->addWidget(editCustomTargetX_, 4, 2);
  grid->addWidget(editCustomTargetY_, 4, 3);
  grid->addWidget(labelAspectRatio_, 5, 1);
  grid->addWidget(comboBoxAspectRatio_, 5, 2, 1, 2);
  grid->addWidget(new QLabel("Always use this interpolation:"), 6, 0);
  grid->addWidget(comboBoxInterpolation_, 6, 1, 1, 3);
  layout->addWidget(resize);

  auto* gain = new QHBoxLayout;
  gain->addWidget(new QLabel("Minimum file size gain, %"));
  gain->addWidget(editFileSizeGain_);
  gain->addStretch(1);
  layout->addLayout(gain);

  // Any number gives the same results; more workers only finish sooner.
  spinEditJobs_ = new QSpinBox;
  spinEditJobs_->setObjectName("SpinEditJobs");
  // The minimum, 0, is the special value and shows "All cores" in place of the number.
  spinEditJobs_->setRange(0, 256);
  spinEditJobs_->setSpecialValueText("All cores");
  auto* jobs = new QHBoxLayout;
  jobs->addWidget(new QLabel("Worker threads (analysis and batch):"));
  jobs->addWidget(spinEditJobs_);
  jobs->addStretch(1);
  layout->addLayout(jobs);
  connect(spinEditJobs_, &QSpinBox::valueChanged, &context_, &WindowContext::ReadControls);

  spinEditMaxPixels_ = new QSpinBox;
  spinEditMaxPixels_->setObjectName("SpinEditMaxPixels");
  // Starting the range at 1 means a zero limit cannot be entered.
  spinEditMaxPixels_->setRange(1, Settings::kLargestMaxMegapixels);
  spinEditMaxPixels_->setSuffix(" megapixels");
  spinEditMaxPixels_->setToolTip(
      "A file declaring a larger picture is refused before its pixels are read, so that no "
      "file can take more memory than such a picture needs");
  auto* maxPixels = new QHBoxLayout;
  maxPixels->addWidget(new QLabel("Largest picture read:"));
  maxPixels->addWidget(spinEditMaxPixels_);
  maxPixels->addStretch(1);
  layout->addLayout(maxPixels);
  connect(spinEditMaxPixels_, &QSpinBox::valueChanged, &context_, &WindowContext::ReadControls);

  // Higher effort: smaller files at the same quality, more time per candidate.
  auto makeEffort = [this](const char* name, int low, int high, const char* tip) {
    auto* box = new QSpinBox;
    box->setObjectName(name);
    box->setRange(low, high);
    box->setToolTip(tip);
    connect(box, &QSpinBox::valueChanged, &context_, &WindowContext::ReadControls);
    return box;
  };
  spinEditWebPMethod_ = makeEffort("SpinEditWebPMethod", 0, kLargestWebPMethod,
                                   "libwebp's method: 0 fastest, 6 smallest");
  spinEditAvifSpeed_ = makeEffort("SpinEditAvifSpeed", 0, kLargestAvifSpeed,
                                  "AV1 encoder speed: 0 slowest and smallest, 10 fastest");
  spinEditJxlEffort_ = makeEffort("SpinEditJxlEffort", kSmallestJxlEffort, kLargestJxlEffort,
                                  "libjxl's effort: 1 fastest, 9 smallest");
  auto* effort = new QHBoxLayout;
  effort->addWidget(new QLabel("Encoder effort: WebP method"));
  effort->addWidget(spinEditWebPMethod_);
  effort->addWidget(new QLabel("AVIF speed"));
  effort->addWidget(spinEditAvifSpeed_);
  effort->addWidget(new QLabel("JPEG XL effort"));
  effort->addWidget(spinEditJxlEffort_);
  effort->addStretch(1);
  layout->addLayout(effort);

  comboBoxMetadata_ = new QComboBox;
  comboBoxMetadata_->setObjectName("ComboBoxMetadata");
  // The items' order follows the MetadataChoice values, because ShowSettings and ReadControls
  // convert between the two by index.
  comboBoxMetadata_->addItems(
      {"Exif, XMP and colour profile", "colour profile only", "nothing of it"});
  comboBoxMetadata_->setToolTip(
      "What of Image 1's metadata the written files carry. \"Colour profile only\" keeps the\n"
      "colours and leaves out the camera, the dates and the GPS position.");
  auto* metadata = new QHBoxLayout;
  metadata->addWidget(new QLabel("Written files carry:"));
  metadata->addWidget(comboBoxMetadata_);
  metadata->addStretch(1);
  layout->addLayout(metadata);
  connect(comboBoxMetadata_, &QComboBox::currentIndexChanged, &context_,
          &WindowContext::ReadControls);
  checkBoxFlatten_ = new QCheckBox("Pictures with transparency: results may lose it");
  checkBoxFlatten_->setObjectName("CheckBoxFlatten");
  checkBoxFlatten_->setToolTip(
      "Off: a result whose file has no transparency is listed with a note and is never the best\n"
      "choice for a picture that has some. On: it may be, flattened over the file's backdrop.");
  layout->addWidget(checkBoxFlatten_);
  connect(checkBoxFlatten_, &QCheckBox::toggled, &context_, &WindowContext::ReadControls);
  layout->addStretch(1);

  auto* defaults = new QPushButton("Return to defaults");
  defaults->setObjectName("Button3");
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(defaults);
  layout->addLayout(bottom);

  // These four controls connect only to UpdateOptionEnabling, which ends by reading the controls,
  // so a change updates the enabling first and then reaches the settings once.
  connect(checkBoxAutoResize_, &QCheckBox::toggled, this, &OptionsPage::UpdateOptionEnabling);
  connect(comboBoxUserMaxSize_, &QComboBox::currentIndexChanged, this,
          &OptionsPage::UpdateOptionEnabling);
  connect(radioButtonAutoSize_, &QRadioButton::toggled, this, &OptionsPage::UpdateOptionEnabling);
  connect(radioButtonCustomSize_, &QRadioButton::toggled, this, &OptionsPage::UpdateOptionEnabling);
  for (QComboBox* list : {comboBoxAspectRatio_, comboBoxInterpolation_})
    connect(list, &QComboBox::currentIndexChanged, &context_, &WindowContext::ReadControls);
  for (QLineEdit* edit : {editCustomMaxX_, editCustomMaxY_, editCustomTargetX_, editCustomTargetY_,
                          editFileSizeGain_})
    connect(edit, &QLineEdit::textChanged, &context_, &WindowContext::ReadControls);
  connect(defaults, &QPushButton::clicked, this, &OptionsPage::Button3Click);
  // Run once here so the enabling matches the controls' initial state before any settings are
  // shown.
  UpdateOptionEnabling();
}

// The custom limit only with "Custom..."; the custom target only with "Custom"; the limit and
// the target choice only while the reduction is on.
void OptionsPage::UpdateOptionEnabling() {
  // Example: reduction on, limit list at index 0 and Auto checked enables the custom limit edits,
  // disables the target edits and the aspect ratio, and enables the list and both radio buttons.
  const bool on = checkBoxAutoResize_->isChecked();
  const bool customLimit = on && comboBoxUserMaxSize_->currentIndex() == 0;
  const bool customTarget = on && radioButtonCustomSize_->isChecked();
  for (QWidget* widget :
       std::initializer_list<QWidget*>{labelCustomMaxSize_, editCustomMaxX_, editCustomMaxY_})
    widget->setEnabled(customLimit);
  for (QWidget* widget : std::initializer_list<QWidget*>{editCustomTargetX_, editCustomTargetY_,
                                                         comboBoxAspectRatio_, labelAspectRatio_})
    widget->setEnabled(customTarget);
  for (QWidget* widget : std::initializer_list<QWidget*>{comboBoxUserMaxSize_, radioButtonAutoSize_,
                                                         radioButtonCustomSize_})
    widget->setEnabled(on);
  // Reading the controls here is what carries changes of the reduction check box, limit list and
  // radio buttons into the settings.
  context_.ReadControls();
}

// "Return to defaults" covers this tab's options except the custom maximum size.
void OptionsPage::Button3Click() {
  // The controls are read first, so the settings the reset leaves alone, such as the custom
  // maximum size, keep the values now shown rather than older ones.
  context_.ReadControls();
  Settings& settings = context_.session.settings();
  ReturnOptionsToDefaults(settings);
  // The scope lives until the method returns, so it spans every control update ShowSettings makes.
  BindingScope binding(context_);
  ShowSettings(settings);
}

// Every setter below may fire its change signal; both radio buttons are set explicitly, so the
// pair shows autoSize whichever one was checked before.
void OptionsPage::ShowSettings(const Settings& s) {
  checkBoxSwitchTo1_->setChecked(s.switchTo1);
  checkBoxSwitchTo2_->setChecked(s.switchTo2);
  checkBoxBestTo2_->setChecked(s.bestTo2);
  checkBoxClear2_->setChecked(s.clear2);
  checkBoxCompareAddPoint_->setChecked(s.compareAddPoint);
  checkBoxCLAnalyze_->setChecked(s.clAnalyze);
  checkBoxAutoResize_->setChecked(s.autoResize);
  SelectIndex(comboBoxUserMaxSize_, s.userMaxSizeIndex);
  editCustomMaxX_->setText(QString::fromStdString(s.customMaxX));
  editCustomMaxY_->setText(QString::fromStdString(s.customMaxY));
  radioButtonAutoSize_->setChecked(s.autoSize);
  radioButtonCustomSize_->setChecked(!s.autoSize);
  editCustomTargetX_->setText(QString::fromStdString(s.customTargetX));
  editCustomTargetY_->setText(QString::fromStdString(s.customTargetY));
  SelectIndex(comboBoxInterpolation_, s.interpolation);
  SelectIndex(comboBoxAspectRatio_, s.aspectRatio);
  editFileSizeGain_->setText(QString::fromStdString(s.fileSizeGain));
  spinEditJobs_->setValue(s.jobs);
  spinEditMaxPixels_->setValue(s.maxMegapixels);
  spinEditWebPMethod_->setValue(s.effort.webpMethod);
  spinEditAvifSpeed_->setValue(s.effort.avifSpeed);
  spinEditJxlEffort_->setValue(s.effort.jxlEffort);
  comboBoxMetadata_->setCurrentIndex(static_cast<int>(s.metadata));
  checkBoxFlatten_->setChecked(s.flatten);
  // Called at the end so the enabling follows the values just shown, including when no setter
  // changed a value and so no signal fired.
  UpdateOptionEnabling();
}

void OptionsPage::ReadControls(Settings& s) const {
  s.switchTo1 = checkBoxSwitchTo1_->isChecked();
  s.switchTo2 = checkBoxSwitchTo2_->isChecked();
  s.bestTo2 = checkBoxBestTo2_->isChecked();
  s.clear2 = checkBoxClear2_->isChecked();
  s.compareAddPoint = checkBoxCompareAddPoint_->isChecked();
  s.clAnalyze = checkBoxCLAnalyze_->isChecked();
  s.autoResize = checkBoxAutoResize_->isChecked();
  // With nothing selected currentIndex is -1, and that is stored as it is.
  s.userMaxSizeIndex = comboBoxUserMaxSize_->currentIndex();
  s.customMaxX = editCustomMaxX_->text().toStdString();
  s.customMaxY = editCustomMaxY_->text().toStdString();
  s.autoSize = radioButtonAutoSize_->isChecked();
  s.customTargetX = editCustomTargetX_->text().toStdString();
  s.customTargetY = editCustomTargetY_->text().toStdString();
  s.interpolation = comboBoxInterpolation_->currentIndex();
  s.aspectRatio = comboBoxAspectRatio_->currentIndex();
  s.fileSizeGain = editFileSizeGain_->text().toStdString();
  s.jobs = spinEditJobs_->value();
  s.maxMegapixels = spinEditMaxPixels_->value();
  s.effort.webpMethod = spinEditWebPMethod_->value();
  s.effort.avifSpeed = spinEditAvifSpeed_->value();
  s.effort.jxlEffort = spinEditJxlEffort_->value();
  // The clamp keeps the stored choice within the three items: an empty selection (-1) becomes 0.
  s.metadata = static_cast<MetadataChoice>(std::clamp(comboBoxMetadata_->currentIndex(), 0, 2));
  s.flatten = checkBoxFlatten_->isChecked();
}

}  // namespace pelmora

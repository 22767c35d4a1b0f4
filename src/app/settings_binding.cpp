// The option controls are the settings: ShowSettings puts the session's settings into the
// controls (at start-up, after the core replaced an invalid text, after "Return to defaults"),
// and ReadControls copies the controls back whenever one of them changes, so the core always
// reads what the window shows.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>

#include "analysis/analysis_session.h"
#include "analysis/settings.h"
#include "app/main_window.h"

namespace pelmora {

namespace {

// An index outside the list leaves it without a selection.
void SelectIndex(QComboBox* list, int index) {
  // Example: with 3 items, index 5 clears the selection (-1), index 2 selects the third item.
  list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

void TForm1::ShowSettings() {
  // The flag is saved and restored instead of cleared, so a call made while another one is binding
  // does not end the outer call's binding early.
  const bool wasBinding = binding_;
  // While the flag is set ReadControls returns at once, so the change signals the setters below
  // fire do not copy half-updated controls back over settings still being shown.
  binding_ = true;
  const Settings& s = session_->settings();

  // The dialogs' folders and filter index are only written here; ReadControls does not read them
  // back.
  openDialog1_.initialDir = Text(s.openDialogDir);
  openDialog1_.filterIndex = s.openDialogFilterIndex;
  saveDialog1_.initialDir = Text(s.saveDialogDir);

  SelectIndex(comboBoxStep_, s.stepIndex);
  SelectIndex(comboBoxX_, s.xAxisIndex);
  SelectIndex(comboBoxY_, s.yAxisIndex);
  checkBoxJPG_->setChecked(s.jpgCheck);
  checkBoxGIF_->setChecked(s.gifCheck);
  checkBoxPNG_->setChecked(s.pngCheck);
  checkBoxLabels_->setChecked(s.labels);
  checkBoxOtherLabels_->setChecked(s.otherLabels);
  checkBoxImage2_->setChecked(s.im2Check);
  radioButtonVar_->setChecked(s.jpgVar);
  radioButtonFix_->setChecked(!s.jpgVar);
  trackBar1_->setValue(s.jpgUserQuality);
  // The handlers are run explicitly after the values are set, since Qt emits no change signal when
  // a setter receives the value the control already holds.
  TrackBar1Change();
  CheckBoxJPGClick();
  editUserSimilarity_->setText(Text(s.userSimilarity));

  // fitSize is taken before the singular-view handler runs, so the fit button gets the value
  // stored when this method began.
  const bool fit = s.fitSize;
  toolButtonSingular_->setChecked(s.singularView);
  ToolButtonSingularClick();
  toolButtonFit_->setChecked(fit);
  ToolButtonFitClick();

  checkBoxSwitchTo1_->setChecked(s.switchTo1);
  checkBoxSwitchTo2_->setChecked(s.switchTo2);
  checkBoxBestTo2_->setChecked(s.bestTo2);
  checkBoxClear2_->setChecked(s.clear2);
  checkBoxCompareAddPoint_->setChecked(s.compareAddPoint);
  checkBoxCLAnalyze_->setChecked(s.clAnalyze);
  checkBoxAutoResize_->setChecked(s.autoResize);
  SelectIndex(comboBoxUserMaxSize_, s.userMaxSizeIndex);
  editCustomMaxX_->setText(Text(s.customMaxX));
  editCustomMaxY_->setText(Text(s.customMaxY));
  radioButtonAutoSize_->setChecked(s.autoSize);
  radioButtonCustomSize_->setChecked(!s.autoSize);
  editCustomTargetX_->setText(Text(s.customTargetX));
  editCustomTargetY_->setText(Text(s.customTargetY));
  SelectIndex(comboBoxInterpolation_, s.interpolation);
  SelectIndex(comboBoxAspectRatio_, s.aspectRatio);
  editFileSizeGain_->setText(Text(s.fileSizeGain));

  editInputFolder_->setText(Text(s.inputFolder));
  editOutputFolder_->setText(Text(s.outputFolder));
  SelectIndex(comboBoxFilter_, s.batchFilterIndex);
  checkBoxAutoscroll_->setChecked(s.autoscroll);

  // The converter list is redrawn with the row that is current now.
  ShowConverterList(checkListBox1_->currentRow());
  UpdateOptionEnabling();
  // Restoring the earlier value lets an outer binding continue to suppress ReadControls.
  binding_ = wasBinding;
}

void TForm1::ReadControls() {
  // Skipped while ShowSettings is filling the controls, so settings are not overwritten by
  // controls not yet updated.
  if (binding_) return;
  Settings& s = session_->settings();
  s.stepIndex = comboBoxStep_->currentIndex();
  s.xAxisIndex = comboBoxX_->currentIndex();
  s.yAxisIndex = comboBoxY_->currentIndex();
  s.jpgCheck = checkBoxJPG_->isChecked();
  s.gifCheck = checkBoxGIF_->isChecked();
  s.pngCheck = checkBoxPNG_->isChecked();
  s.labels = checkBoxLabels_->isChecked();
  s.otherLabels = checkBoxOtherLabels_->isChecked();
  s.im2Check = checkBoxImage2_->isChecked();
  s.jpgVar = radioButtonVar_->isChecked();
  s.jpgUserQuality = trackBar1_->value();
  s.userSimilarity = editUserSimilarity_->text().toStdString();

  // Both view buttons are read back from their checked state, the same state ShowSettings set
  // before running their handlers.
  s.singularView = toolButtonSingular_->isChecked();
  s.fitSize = toolButtonFit_->isChecked();

  s.switchTo1 = checkBoxSwitchTo1_->isChecked();
  s.switchTo2 = checkBoxSwitchTo2_->isChecked();
  s.bestTo2 = checkBoxBestTo2_->isChecked();
  s.clear2 = checkBoxClear2_->isChecked();
  s.compareAddPoint = checkBoxCompareAddPoint_->isChecked();
  s.clAnalyze = checkBoxCLAnalyze_->isChecked();
  s.autoResize = checkBoxAutoResize_->isChecked();
  s.userMaxSizeIndex = comboBoxUserMaxSize_->currentIndex();
  s.customMaxX = editCustomMaxX_->text().toStdString();
  s.customMaxY = editCustomMaxY_->text().toStdString();
  s.autoSize = radioButtonAutoSize_->isChecked();
  s.customTargetX = editCustomTargetX_->text().toStdString();
  s.customTargetY = editCustomTargetY_->text().toStdString();
  s.interpolation = comboBoxInterpolation_->currentIndex();
  s.aspectRatio = comboBoxAspectRatio_->currentIndex();
  s.fileSizeGain = editFileSizeGain_->text().toStdString();

  s.inputFolder = editInputFolder_->text().toStdString();
  s.outputFolder = editOutputFolder_->text().toStdString();
  s.batchFilterIndex = comboBoxFilter_->currentIndex();
  s.autoscroll = checkBoxAutoscroll_->isChecked();
}

}  // namespace pelmora

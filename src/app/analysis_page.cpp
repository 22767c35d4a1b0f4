/*
 * Builds the Analysis tab and moves its control values between the widgets and Settings.
 * ShowSettings fills the widgets from Settings, and ReadControls copies them back, storing the
 * edit's text as the threshold of the selected criterion. The lists and the edit call the
 * context's ReadControls directly. The criterion list and the label boxes have their own handlers,
 * which do nothing while context_.Binding() holds. ShowGraph takes axis limits from the graph's
 * own titles, so the limits match the points drawn.
 */
#include "app/analysis_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "analysis/analysis_session.h"
#include "analysis/graph_model.h"
#include "analysis/option_lists.h"
#include "analysis/settings.h"
#include "app/combo_list.h"
#include "app/graph_chart.h"
#include "app/window_context.h"

namespace pelmora {

AnalysisPage::AnalysisPage(WindowContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);

  auto* panel = new QWidget;
  panel->setObjectName("PanelGraphOptions");
  panel->setFixedWidth(130);
  auto* options = new QVBoxLayout(panel);
  options->setContentsMargins(0, 0, 0, 0);
  comboBoxX_ = MakeList("ComboBoxX", kAxisItems);
  comboBoxY_ = MakeList("ComboBoxY", kAxisItems);
  comboBoxStep_ = MakeList("ComboBoxStep", kStepItems);
  comboBoxCriterion_ = MakeList("ComboBoxCriterion", kCriterionItems);
  // This text is replaced by the stored threshold when ShowSettings runs.
  editUserSimilarity_ = new QLineEdit("99");
  editUserSimilarity_->setObjectName("EditUserSimilarity");
  checkBoxLabels_ = new QCheckBox("JPEG labels");
  checkBoxLabels_->setObjectName("CheckBoxLabels");
  checkBoxOtherLabels_ = new QCheckBox("Other labels");
  checkBoxOtherLabels_->setObjectName("CheckBoxOtherLabels");
  auto* toDefaults = new QPushButton("To defaults");
  toDefaults->setObjectName("Button4");

  options->addWidget(new QLabel("X axis:"));
  options->addWidget(comboBoxX_);
  options->addWidget(new QLabel("Y axis:"));
  options->addWidget(comboBoxY_);
  options->addWidget(new QLabel("JPEG step:"));
  options->addWidget(comboBoxStep_);
  options->addWidget(new QLabel("Criterion:"));
  options->addWidget(comboBoxCriterion_);
  options->addWidget(new QLabel("User similarity"));
  options->addWidget(editUserSimilarity_);
  options->addWidget(checkBoxLabels_);
  options->addWidget(checkBoxOtherLabels_);
  options->addStretch(1);
  options->addWidget(toDefaults);
  layout->addWidget(panel);

  chart_ = new GraphChart;
  chart_->setObjectName("Chart1");
  layout->addWidget(chart_, 1);

  for (QComboBox* list : {comboBoxX_, comboBoxY_, comboBoxStep_})
    connect(list, &QComboBox::currentIndexChanged, &context_, &WindowContext::ReadControls);
  connect(editUserSimilarity_, &QLineEdit::textChanged, &context_, &WindowContext::ReadControls);
  // The criterion gets its own handler because the edit's text and the axis titles must change
  // before the controls are read.
  connect(comboBoxCriterion_, &QComboBox::currentIndexChanged, this,
          &AnalysisPage::ComboBoxCriterionChange);
  connect(checkBoxLabels_, &QCheckBox::toggled, this, &AnalysisPage::CheckBoxLabelsClick);
  connect(checkBoxOtherLabels_, &QCheckBox::toggled, this, &AnalysisPage::CheckBoxLabelsClick);
  connect(toDefaults, &QPushButton::clicked, this, &AnalysisPage::Button4Click);
}

QList<QWidget*> AnalysisPage::KeyForwardingControls() const {
  return {comboBoxX_,          comboBoxY_,      comboBoxStep_,       comboBoxCriterion_,
          editUserSimilarity_, checkBoxLabels_, checkBoxOtherLabels_};
}

// The similarity axis item names the criterion's measure.
void AnalysisPage::ShowCriterion(SimilarityCriterion criterion) {
  // Item 1 of each axis list is the similarity axis; it reads "SSIM" under that criterion and
  // takes back kAxisItems[1] under RGB.
  const QString item =
      criterion == SimilarityCriterion::Ssim
          ? QString(kSsimAxisTitle)
          : QString::fromUtf8(kAxisItems[1].data(), static_cast<qsizetype>(kAxisItems[1].size()));
  comboBoxX_->setItemText(1, item);
  comboBoxY_->setItemText(1, item);
}

void AnalysisPage::ComboBoxCriterionChange() {
  // While Binding holds, a change of the list neither rewrites the edit nor reads the controls.
  if (context_.Binding()) return;
  // Index 1 is SSIM, following kCriterionItems; any other index, including -1 when nothing is
  // selected, means RGB.
  const SimilarityCriterion criterion = comboBoxCriterion_->currentIndex() == 1
                                            ? SimilarityCriterion::Ssim
                                            : SimilarityCriterion::Rgb;
  // The edit shows the threshold of the new criterion. The settings still hold the one typed so
  // far under the criterion before (the edit is read into them as it changes), so it stays there.
  editUserSimilarity_->setText(
      QString::fromStdString(ThresholdText(context_.session.settings(), criterion)));
  ShowCriterion(criterion);
  // Read last, after the edit and the titles show the new criterion.
  context_.ReadControls();
}

// Both label options: "JPEG labels" for every line, "Other labels" for the single points.
void AnalysisPage::CheckBoxLabelsClick() {
  if (context_.Binding()) return;
  context_.ReadControls();
  // The label options are applied after reading, so they see the boxes' new states.
  context_.session.ApplyLabelOptions();
}

// "To defaults" sets the options only; the graph keeps its points. The engine knows the values
// and asks for them to be shown.
void AnalysisPage::Button4Click() {
  context_.ReadControls();
  context_.session.AnalysisTabToDefaults();
}

namespace {

// The axis a title names (the last analysis's choice), else the current choice.
int AxisShown(const std::string& title, int chosen) {
  // A title no item matches, such as the empty title of a graph without analysis, falls back to
  // the current setting.
  for (size_t i = 0; i < kAxisItems.size(); ++i)
    if (title == kAxisItems[i]) return static_cast<int>(i);
  return chosen;
}

}  // namespace

void AnalysisPage::ShowGraph() {
  const GraphModel& graph = context_.session.Graph();
  const Settings& s = context_.session.settings();
  chart_->SetAxisLimits(LimitsOfAxis(AxisShown(graph.XTitle(), s.xAxisIndex)),
                        LimitsOfAxis(AxisShown(graph.YTitle(), s.yAxisIndex)));
  chart_->ShowGraph(graph);
}

void AnalysisPage::ShowSettings(const Settings& s) {
  SelectIndex(comboBoxStep_, s.stepIndex);
  SelectIndex(comboBoxX_, s.xAxisIndex);
  SelectIndex(comboBoxY_, s.yAxisIndex);
  checkBoxLabels_->setChecked(s.labels);
  checkBoxOtherLabels_->setChecked(s.otherLabels);
  // The edit shows the threshold stored for the saved criterion, not the one for the list's
  // current item.
  editUserSimilarity_->setText(QString::fromStdString(ThresholdText(s, s.criterion)));
  comboBoxCriterion_->setCurrentIndex(s.criterion == SimilarityCriterion::Ssim ? 1 : 0);
  ShowCriterion(s.criterion);
}

void AnalysisPage::ReadControls(Settings& s) const {
  s.stepIndex = comboBoxStep_->currentIndex();
  s.xAxisIndex = comboBoxX_->currentIndex();
  s.yAxisIndex = comboBoxY_->currentIndex();
  s.labels = checkBoxLabels_->isChecked();
  s.otherLabels = checkBoxOtherLabels_->isChecked();
  s.criterion = comboBoxCriterion_->currentIndex() == 1 ? SimilarityCriterion::Ssim
                                                        : SimilarityCriterion::Rgb;
  // ThresholdText yields an assignable string here, so only the selected criterion's threshold is
  // overwritten and the other one is kept.
  ThresholdText(s, s.criterion) = editUserSimilarity_->text().toStdString();
}

}  // namespace pelmora

// The "Analysis" tab: the axis and step choices, the user similarity, the label options and
// "To defaults" in the panel on the left, and the graph filling the rest.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "analysis/analysis_session.h"
#include "analysis/option_lists.h"
#include "app/combo_list.h"
#include "app/graph_chart.h"
#include "app/main_window.h"

namespace pelmora {

QWidget* TForm1::BuildAnalysisPage() {
  auto* page = new QWidget;
  auto* layout = new QHBoxLayout(page);
  layout->setContentsMargins(4, 4, 4, 4);

  auto* panel = new QWidget;
  panel->setObjectName("PanelGraphOptions");
  panel->setFixedWidth(130);
  auto* options = new QVBoxLayout(panel);
  options->setContentsMargins(0, 0, 0, 0);
  comboBoxX_ = MakeList("ComboBoxX", kAxisItems);
  comboBoxY_ = MakeList("ComboBoxY", kAxisItems);
  comboBoxStep_ = MakeList("ComboBoxStep", kStepItems);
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
    connect(list, &QComboBox::currentIndexChanged, this, &TForm1::ReadControls);
  connect(editUserSimilarity_, &QLineEdit::textChanged, this, &TForm1::ReadControls);
  connect(checkBoxLabels_, &QCheckBox::toggled, this, &TForm1::CheckBoxLabelsClick);
  connect(checkBoxOtherLabels_, &QCheckBox::toggled, this, &TForm1::CheckBoxLabelsClick);
  connect(toDefaults, &QPushButton::clicked, this, &TForm1::Button4Click);
  return page;
}

// Both label options: "JPEG labels" for every line, "Other labels" for the single points.
void TForm1::CheckBoxLabelsClick() {
  if (binding_) return;
  ReadControls();
  session_->ApplyLabelOptions();
}

// "To defaults" sets the options only; the graph keeps its points.
void TForm1::Button4Click() {
  comboBoxStep_->setCurrentIndex(2);
  comboBoxY_->setCurrentIndex(1);
  comboBoxX_->setCurrentIndex(3);
  editUserSimilarity_->setText("99");
  checkBoxLabels_->setChecked(false);
  checkBoxOtherLabels_->setChecked(true);
  CheckBoxLabelsClick();
}

void TForm1::ShowGraph() { chart_->ShowGraph(session_->Graph()); }

}  // namespace pelmora

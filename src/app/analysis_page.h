// AnalysisPage (the "Analysis" tab): the axis and step choices, the criterion and the user
// similarity, the label options and "To defaults" in the panel on the left, and the graph filling
// the rest.
#pragma once

#include <QList>
#include <QWidget>

#include "analysis/similarity_criterion.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace pelmora {

class GraphChart;
struct Settings;
class WindowContext;

class AnalysisPage final : public QWidget {
  Q_OBJECT

 public:
  explicit AnalysisPage(WindowContext& context, QWidget* parent = nullptr);

  void ShowSettings(const Settings& settings);
  void ReadControls(Settings& settings) const;

  void Button4Click();
  void CheckBoxLabelsClick();
  void ComboBoxCriterionChange();
  void ShowGraph();
  GraphChart& Chart() { return *chart_; }
  QList<QWidget*> KeyForwardingControls() const;

 private:
  WindowContext& context_;
  QComboBox* comboBoxX_ = nullptr;
  QComboBox* comboBoxY_ = nullptr;
  QComboBox* comboBoxStep_ = nullptr;
  QComboBox* comboBoxCriterion_ = nullptr;
  QLineEdit* editUserSimilarity_ = nullptr;
  QCheckBox* checkBoxLabels_ = nullptr;
  QCheckBox* checkBoxOtherLabels_ = nullptr;
  GraphChart* chart_ = nullptr;

  void ShowCriterion(SimilarityCriterion criterion);
};

}  // namespace pelmora

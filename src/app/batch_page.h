// BatchPage (the "Batch" tab): the input and output folders with their choosers, the filter,
// Refresh, "Clear list", Process (Stop while it runs), the counters and the file list. The
// batch runner lists, runs and writes; the tab shows its rows and counters as they change.
#pragma once

#include <QList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;

namespace pelmora {

struct Settings;
class WindowContext;

class BatchPage final : public QWidget {
  Q_OBJECT

 public:
  explicit BatchPage(WindowContext& context, QWidget* parent = nullptr);

  void ShowSettings(const Settings& settings);
  void ReadControls(Settings& settings) const;

  void ButtonRefreshClick();
  void ButtonClearListClick();
  void ButtonProcessClick();
  void ChooseBatchFolder(QLineEdit* edit);
  void ListView2DblClick();
  // `changedRow` is the one row that changed, or -1 when the whole list is new.
  void ShowBatchList(int changedRow);
  void ShowBatchCounters();
  // The warning beside the overwrite warning: the reductions and the files at once of the run.
  void ShowPlan();
  // A folder dropped on the tab: the input folder, listed at once.
  void UseInputFolder(const QString& folder);
  // Process (or its Stop) is disabled while another long operation runs.
  void EnableCommands();
  QList<QWidget*> KeyForwardingControls() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  WindowContext& context_;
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
  QLabel* labelPlan_ = nullptr;
  QTreeWidget* listView2_ = nullptr;
};

}  // namespace pelmora

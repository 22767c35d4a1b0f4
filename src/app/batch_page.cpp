// The "Batch" tab: the input and output folders with their choosers, the filter, Refresh,
// "Clear list", Process (Stop while it runs), the counters and the file list. The batch runner
// lists, runs and writes; the tab shows its rows and counters as they change.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "analysis/analysis_session.h"
#include "analysis/option_lists.h"
#include "app/main_window.h"
#include "batch/batch_run.h"
#include "platform/file_util.h"

namespace pelmora {

namespace {

QToolButton* MakeChooserButton(const char* name) {
  auto* button = new QToolButton;
  button->setObjectName(name);
  button->setText("...");
  return button;
}

QPushButton* MakeButton(const char* name, const char* caption) {
  auto* button = new QPushButton(caption);
  button->setObjectName(name);
  return button;
}

enum BatchColumn { kName, kSize, kResize, kConverter, kSim, kNewSize, kColumns };

void FillRow(QTreeWidgetItem* item, const BatchRow& row) {
  item->setText(kName, QString::fromStdString(row.fileName));
  item->setText(kSize, QString::fromStdString(row.sizeKB));
  item->setText(kResize, QString::fromStdString(row.resize));
  item->setText(kConverter, QString::fromStdString(row.converter));
  item->setText(kSim, QString::fromStdString(row.sim));
  // A result that could not be written is marked where its new size would stand.
  item->setText(kNewSize, QString::fromStdString(row.error.empty() ? row.newSize : row.error));
  item->setToolTip(kNewSize, QString::fromStdString(row.errorDetail));
  for (int column : {kSize, kResize, kNewSize}) item->setTextAlignment(column, Qt::AlignRight);
}

}  // namespace

QWidget* TForm1::BuildBatchPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(8, 8, 8, 8);

  auto* folders = new QGridLayout;
  editInputFolder_ = new QLineEdit;
  editInputFolder_->setObjectName("EditInputFolder");
  editOutputFolder_ = new QLineEdit;
  editOutputFolder_->setObjectName("EditOutputFolder");
  speedButtonInputFolder_ = MakeChooserButton("SpeedButtonInputFolder");
  speedButtonOutputFolder_ = MakeChooserButton("SpeedButtonOutputFolder");
  folders->addWidget(new QLabel("Input folder:"), 0, 0);
  folders->addWidget(editInputFolder_, 0, 1);
  folders->addWidget(speedButtonInputFolder_, 0, 2);
  folders->addWidget(new QLabel("Output folder:"), 1, 0);
  folders->addWidget(editOutputFolder_, 1, 1);
  folders->addWidget(speedButtonOutputFolder_, 1, 2);
  layout->addLayout(folders);

  auto* commands = new QHBoxLayout;
  buttonRefresh_ = MakeButton("ButtonRefresh", "Refresh");
  buttonClearList_ = MakeButton("ButtonClearList", "Clear list");
  buttonProcess_ = MakeButton("ButtonProcess", "Process");
  comboBoxFilter_ = new QComboBox;
  comboBoxFilter_->setObjectName("ComboBoxFilter");
  for (std::string_view item : kBatchFilterItems)
    comboBoxFilter_->addItem(QString::fromUtf8(item.data(), static_cast<qsizetype>(item.size())));
  checkBoxAutoscroll_ = new QCheckBox("Autoscroll");
  checkBoxAutoscroll_->setObjectName("CheckBoxAutoscroll");
  for (QWidget* widget : std::initializer_list<QWidget*>{buttonRefresh_, buttonClearList_,
                                                         buttonProcess_, comboBoxFilter_,
                                                         checkBoxAutoscroll_})
    commands->addWidget(widget);
  commands->addStretch(1);
  layout->addLayout(commands);

  auto* warning = new QLabel("Warning! Files in output folder overwrites without prompts!!!");
  warning->setObjectName("LabelWarning");
  warning->setStyleSheet("color: red;");
  layout->addWidget(warning);

  auto* counters = new QHBoxLayout;
  labelProcessed_ = new QLabel("Processed: ...");
  labelProcessed_->setObjectName("LabelProcessed");
  labelOptimized_ = new QLabel("Optimized: ...");
  labelOptimized_->setObjectName("LabelOptimized");
  labelSaved_ = new QLabel("Saved: ...");
  labelSaved_->setObjectName("LabelSaved");
  for (QLabel* label : {labelProcessed_, labelOptimized_, labelSaved_}) counters->addWidget(label);
  counters->addStretch(1);
  layout->addLayout(counters);

  listView2_ = new QTreeWidget;
  listView2_->setObjectName("ListView2");
  listView2_->setColumnCount(kColumns);
  listView2_->setHeaderLabels({"FileName", "Size,KB", "Resize", "Converter", "Sim", "New size"});
  listView2_->setRootIsDecorated(false);
  listView2_->setSelectionMode(QAbstractItemView::SingleSelection);
  listView2_->setSelectionBehavior(QAbstractItemView::SelectRows);
  listView2_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  listView2_->setUniformRowHeights(true);
  listView2_->header()->setStretchLastSection(false);
  const int widths[kColumns] = {125, 52, 50, 80, 90, 56};
  for (int column = 0; column < kColumns; ++column)
    listView2_->setColumnWidth(column, widths[column]);
  layout->addWidget(listView2_, 1);

  connect(editInputFolder_, &QLineEdit::textChanged, this, &TForm1::ReadControls);
  connect(editOutputFolder_, &QLineEdit::textChanged, this, &TForm1::ReadControls);
  // Enter in either folder edit refreshes the list.
  connect(editInputFolder_, &QLineEdit::returnPressed, this, &TForm1::ButtonRefreshClick);
  connect(editOutputFolder_, &QLineEdit::returnPressed, this, &TForm1::ButtonRefreshClick);
  connect(speedButtonInputFolder_, &QToolButton::clicked, this,
          [this] { ChooseBatchFolder(editInputFolder_); });
  connect(speedButtonOutputFolder_, &QToolButton::clicked, this,
          [this] { ChooseBatchFolder(editOutputFolder_); });
  connect(buttonRefresh_, &QPushButton::clicked, this, &TForm1::ButtonRefreshClick);
  connect(buttonClearList_, &QPushButton::clicked, this, &TForm1::ButtonClearListClick);
  connect(buttonProcess_, &QPushButton::clicked, this, &TForm1::ButtonProcessClick);
  connect(comboBoxFilter_, &QComboBox::currentIndexChanged, this, [this] {
    if (binding_) return;
    ReadControls();
    ButtonRefreshClick();
  });
  connect(checkBoxAutoscroll_, &QCheckBox::toggled, this, &TForm1::ReadControls);
  connect(listView2_, &QTreeWidget::itemDoubleClicked, this, &TForm1::ListView2DblClick);
  return page;
}

void TForm1::ButtonRefreshClick() {
  ReadControls();
  batch_->Refresh();
}

void TForm1::ButtonClearListClick() { batch_->ClearList(); }

void TForm1::ButtonProcessClick() {
  ReadControls();
  if (batch_->Running()) {
    // Stop after the file being analysed.
    batch_->Process();
    return;
  }
  listView2_->setFocus();
  BeginLongOperation();
  batch_->Process();
  EndLongOperation();
}

void TForm1::ChooseBatchFolder(QLineEdit* edit) {
  const QString current = edit->text();
  const QString initial = DirectoryExists(current.toStdString()) ? current : QString();
  const std::optional<QString> chosen = dialogs_.ChooseFolder(this, initial);
  if (!chosen) return;
  edit->setText(*chosen);
  ButtonRefreshClick();
}

void TForm1::ListView2DblClick() {
  if (session_->BatchMode()) return;
  const QModelIndex current = listView2_->currentIndex();
  if (!current.isValid()) return;
  batch_->OpenRow(static_cast<size_t>(current.row()));
}

// `changedRow` is the one row that changed, or -1 when the whole list is new.
void TForm1::ShowBatchList(int changedRow) {
  const std::vector<BatchRow>& rows = batch_->Rows();
  if (changedRow < 0 || listView2_->topLevelItemCount() != static_cast<int>(rows.size())) {
    listView2_->clear();
    for (const BatchRow& row : rows) {
      auto* item = new QTreeWidgetItem(listView2_);
      FillRow(item, row);
    }
  } else {
    FillRow(listView2_->topLevelItem(changedRow), rows[static_cast<size_t>(changedRow)]);
  }
  const int current = batch_->CurrentRow();
  if (batch_->Running() && current >= 0 && current < listView2_->topLevelItemCount()) {
    QTreeWidgetItem* item = listView2_->topLevelItem(current);
    listView2_->setCurrentItem(item);
    if (checkBoxAutoscroll_->isChecked()) listView2_->scrollToItem(item);
  }
  const bool idle = !batch_->Running();
  for (QWidget* widget : std::initializer_list<QWidget*>{
           editInputFolder_, editOutputFolder_, speedButtonInputFolder_,
           speedButtonOutputFolder_, buttonRefresh_, buttonClearList_})
    widget->setEnabled(idle);
  buttonProcess_->setText(QString::fromStdString(batch_->ProcessCaption()));
  buttonProcess_->setEnabled(batch_->ProcessEnabled());
}

void TForm1::ShowBatchCounters() {
  const BatchCounters& counters = batch_->Counters();
  labelProcessed_->setText(QString::fromStdString(counters.ProcessedText()));
  labelOptimized_->setText(QString::fromStdString(counters.OptimizedText()));
  labelSaved_->setText(QString::fromStdString(counters.SavedText()));
}

}  // namespace pelmora

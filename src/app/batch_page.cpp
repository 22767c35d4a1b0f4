/*
 * Builds the batch tab: folder edits with chooser buttons, command buttons, a filter list, the
 * plan and overwrite warnings, counters, and a seven-column result list. Handlers read the
 * controls into the settings through the context, then call context_.batch. Batch state reaches
 * the page through ShowBatchList, ShowBatchCounters and ShowPlan. ShowBatchList also refreshes the
 * plan, the Process button's caption and enabling, and disables the folder controls while a run is
 * going. Processing and opening a row are wrapped in BeginLongOperation and EndLongOperation with
 * a stage text.
 */
#include "app/batch_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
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
#include "analysis/settings.h"
#include "app/combo_list.h"
#include "app/file_names.h"
#include "app/list_columns.h"
#include "app/window_context.h"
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

// The column order matches the header labels set in the constructor; kColumns is the column count,
// 7.
enum BatchColumn { kName, kSize, kResize, kConverter, kSim, kNewSize, kSsim, kColumns };

// Formats width by height, for example 640x480.
std::string SizeText(const ImageDimensions& size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// Every cell is rewritten from the BatchRow, so a refilled item keeps nothing from its earlier
// row.
void FillRow(QTreeWidgetItem* item, const BatchRow& row) {
  // A renamed output is named beside its input, the reason in the tip.
  const std::string renamedAs = row.renamed.empty() || row.written.empty()
                                    ? std::string()
                                    : " (as " + std::string(ExtractFileName(row.written)) + ")";
  item->setText(kName, QString::fromStdString(row.fileName + renamedAs));
  item->setText(kSize, QString::fromStdString(row.sizeKB));
  // A reduced picture shows both sizes after its factor.
  item->setText(kResize,
                QString::fromStdString(row.reducedFrom && row.reducedTo
                                           ? row.resize + " (" + SizeText(*row.reducedFrom) +
                                                 " to " + SizeText(*row.reducedTo) + ")"
                                           : row.resize));
  // A kept animation says so beside the best choice its frame gave.
  item->setText(kConverter,
                QString::fromStdString(row.note.empty() ? row.converter
                                                        : row.converter + " (" + row.note + ")"));
  item->setText(kSim, QString::fromStdString(row.sim));
  item->setText(kSsim, QString::fromStdString(row.ssim));
  // A result that could not be written is marked where its new size would stand.
  item->setText(kNewSize, QString::fromStdString(row.error.empty() ? row.newSize : row.error));
  // The error and rename tips come after SetCellTips, so they stand whatever that call set on
  // those cells.
  SetCellTips(item);
  if (!row.errorDetail.empty()) item->setToolTip(kNewSize, QString::fromStdString(row.errorDetail));
  if (!row.renamed.empty())
    item->setToolTip(kName, QString::fromStdString("Renamed: " + row.renamed));
  for (int column : {kSize, kResize, kNewSize, kSsim})
    item->setTextAlignment(column, Qt::AlignRight);
}

}  // namespace

BatchPage::BatchPage(WindowContext& context, QWidget* parent) : QWidget(parent), context_(context) {
  auto* layout = new QVBoxLayout(this);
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
  // Items follow kBatchFilterItems, so the current index is stored as batchFilterIndex.
  for (std::string_view item : kBatchFilterItems)
    comboBoxFilter_->addItem(QString::fromUtf8(item.data(), static_cast<qsizetype>(item.size())));
  checkBoxAutoscroll_ = new QCheckBox("Autoscroll");
  checkBoxAutoscroll_->setObjectName("CheckBoxAutoscroll");
  for (QWidget* widget : std::initializer_list<QWidget*>{
           buttonRefresh_, buttonClearList_, buttonProcess_, comboBoxFilter_, checkBoxAutoscroll_})
    commands->addWidget(widget);
  commands->addStretch(1);
  layout->addLayout(commands);

  auto* warnings = new QHBoxLayout;
  auto* warning = new QLabel("Warning! Files in output folder overwrites without prompts!!!");
  warning->setObjectName("LabelWarning");
  warning->setStyleSheet("color: red;");
  warnings->addWidget(warning);
  // What the run that starts will reduce, and how many files it analyses at once.
  labelPlan_ = new QLabel;
  labelPlan_->setObjectName("LabelPlan");
  labelPlan_->setStyleSheet("color: red;");
  labelPlan_->setWordWrap(true);
  warnings->addWidget(labelPlan_, 1);
  layout->addLayout(warnings);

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

  // A QTreeWidget used as a flat list: no root decoration, one whole row selected at a time, and
  // no editing.
  listView2_ = new QTreeWidget;
  listView2_->setObjectName("ListView2");
  listView2_->setColumnCount(kColumns);
  listView2_->setHeaderLabels(
      {"FileName", "Size,KB", "Resize", "Converter", "Sim", "New size", "SSIM"});
  listView2_->setRootIsDecorated(false);
  listView2_->setSelectionMode(QAbstractItemView::SingleSelection);
  listView2_->setSelectionBehavior(QAbstractItemView::SelectRows);
  listView2_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  listView2_->setUniformRowHeights(true);
  listView2_->header()->setStretchLastSection(true);
  for (int column : {kSize, kResize, kNewSize, kSsim})
    listView2_->headerItem()->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
  FitColumns(listView2_, kName);
  // The viewport's resizes refit the columns in eventFilter.
  listView2_->viewport()->installEventFilter(this);
  layout->addWidget(listView2_, 1);

  connect(editInputFolder_, &QLineEdit::textChanged, &context_, &WindowContext::ReadControls);
  connect(editOutputFolder_, &QLineEdit::textChanged, &context_, &WindowContext::ReadControls);
  // Enter in either folder edit refreshes the list.
  connect(editInputFolder_, &QLineEdit::returnPressed, this, &BatchPage::ButtonRefreshClick);
  connect(editOutputFolder_, &QLineEdit::returnPressed, this, &BatchPage::ButtonRefreshClick);
  // Each chooser passes its own edit, which receives the chosen folder.
  connect(speedButtonInputFolder_, &QToolButton::clicked, this,
          [this] { ChooseBatchFolder(editInputFolder_); });
  connect(speedButtonOutputFolder_, &QToolButton::clicked, this,
          [this] { ChooseBatchFolder(editOutputFolder_); });
  connect(buttonRefresh_, &QPushButton::clicked, this, &BatchPage::ButtonRefreshClick);
  connect(buttonClearList_, &QPushButton::clicked, this, &BatchPage::ButtonClearListClick);
  connect(buttonProcess_, &QPushButton::clicked, this, &BatchPage::ButtonProcessClick);
  // A filter change reads the controls and rebuilds the list, unless the controls are being bound.
  connect(comboBoxFilter_, &QComboBox::currentIndexChanged, this, [this] {
    if (context_.Binding()) return;
    context_.ReadControls();
    ButtonRefreshClick();
  });
  connect(checkBoxAutoscroll_, &QCheckBox::toggled, &context_, &WindowContext::ReadControls);
  connect(listView2_, &QTreeWidget::itemDoubleClicked, this, &BatchPage::ListView2DblClick);
}

// The controls are read first, so the refresh sees the current folders and filter.
void BatchPage::ButtonRefreshClick() {
  context_.ReadControls();
  context_.batch.Refresh();
}

void BatchPage::ButtonClearListClick() { context_.batch.ClearList(); }

void BatchPage::ButtonProcessClick() {
  context_.ReadControls();
  // The same button stops a run: Process is called again, and no long operation is begun.
  if (context_.batch.Running()) {
    // Stop after the file being analysed.
    context_.batch.Process();
    return;
  }
  // A comparison, an analysis or a converter test is on the stack: a batch started inside it
  // would replace the images it is reading.
  if (context_.Busy()) return;
  // The focus moves to the list before processing begins.
  listView2_->setFocus();
  context_.BeginLongOperation();
  context_.ShowStage("Processing the batch list...");
  context_.batch.Process();
  context_.EndLongOperation();
}

void BatchPage::ChooseBatchFolder(QLineEdit* edit) {
  const QString current = edit->text();
  // A folder that does not exist gives the dialog an empty starting path.
  const QString initial = DirectoryExists(ToFileSystem(current)) ? current : QString();
  const std::optional<QString> chosen = context_.dialogs.ChooseFolder(this, initial);
  // nullopt leaves the edit as it was and does not refresh.
  if (!chosen) return;
  // setText triggers the edit's textChanged connection to ReadControls before the refresh below.
  edit->setText(*chosen);
  ButtonRefreshClick();
}

void BatchPage::ListView2DblClick() {
  // In batch mode, a double-click opens nothing.
  if (context_.session.BatchMode()) return;
  // The current row indexes batch.Rows(), since ShowBatchList adds one item per row in that order.
  const QModelIndex current = listView2_->currentIndex();
  if (!current.isValid()) return;
  // The row's images cannot be opened while an analysis or a comparison runs.
  if (context_.Busy()) {
    context_.RefuseOpenDuringRun();
    return;
  }
  context_.BeginLongOperation();
  context_.ShowStage("Loading the batch row's images...");
  context_.batch.OpenRow(static_cast<size_t>(current.row()));
  context_.EndLongOperation();
}

void BatchPage::UseInputFolder(const QString& folder) {
  // While a run is going, a new input folder is ignored, as the folder edits are disabled.
  if (context_.batch.Running()) return;
  editInputFolder_->setText(folder);
  ButtonRefreshClick();
}

void BatchPage::EnableCommands() {
  // A busy context disables Process unless the batch itself is running; in that case the button
  // stays usable, so it can stop the run.
  buttonProcess_->setEnabled(context_.batch.ProcessEnabled() &&
                             (!context_.Busy() || context_.batch.Running()));
}

bool BatchPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == listView2_->viewport() && event->type() == QEvent::Resize)
    FitColumns(listView2_, kName);
  return QWidget::eventFilter(watched, event);
}

void BatchPage::ShowBatchList(int changedRow) {
  const std::vector<BatchRow>& rows = context_.batch.Rows();
  // The list is rebuilt when changedRow is negative or the counts differ. For example, 3 items
  // against 4 rows forces a rebuild even for changedRow 2; otherwise only that item is refilled.
  if (changedRow < 0 || listView2_->topLevelItemCount() != static_cast<int>(rows.size())) {
    listView2_->clear();
    for (const BatchRow& row : rows) {
      auto* item = new QTreeWidgetItem(listView2_);
      FillRow(item, row);
    }
  } else {
    FillRow(listView2_->topLevelItem(changedRow), rows[static_cast<size_t>(changedRow)]);
  }
  const int current = context_.batch.CurrentRow();
  // The current row is selected, and scrolled to when Autoscroll is ticked, only while running and
  // when it indexes an existing item.
  if (context_.batch.Running() && current >= 0 && current < listView2_->topLevelItemCount()) {
    QTreeWidgetItem* item = listView2_->topLevelItem(current);
    listView2_->setCurrentItem(item);
    if (checkBoxAutoscroll_->isChecked()) listView2_->scrollToItem(item);
  }
  // Process stays enabled outside this set; its caption comes from ProcessCaption and its enabling
  // from EnableCommands.
  const bool idle = !context_.batch.Running();
  for (QWidget* widget :
       std::initializer_list<QWidget*>{editInputFolder_, editOutputFolder_, speedButtonInputFolder_,
                                       speedButtonOutputFolder_, buttonRefresh_, buttonClearList_})
    widget->setEnabled(idle);
  buttonProcess_->setText(QString::fromStdString(context_.batch.ProcessCaption()));
  ShowPlan();
  EnableCommands();
  FitColumns(listView2_, kName);
}

void BatchPage::ShowPlan() {
  const BatchPlan& plan = context_.batch.Plan();
  // Each hint is added only after a non-empty announcement, and the two parts are joined by a
  // space; when both are empty, the label is cleared.
  std::string text = ReductionAnnouncement(plan);
  if (!text.empty()) text += " (untick Autoresize in Options to keep every picture's size).";
  const std::string workers = WorkersAnnouncement(plan);
  if (!workers.empty()) text += (text.empty() ? "" : " ") + workers + " (Jobs in Options).";
  labelPlan_->setText(QString::fromStdString(text));
}

void BatchPage::ShowBatchCounters() {
  const BatchCounters& counters = context_.batch.Counters();
  labelProcessed_->setText(QString::fromStdString(counters.ProcessedText()));
  labelOptimized_->setText(QString::fromStdString(counters.OptimizedText()));
  labelSaved_->setText(QString::fromStdString(counters.SavedText()));
}

QList<QWidget*> BatchPage::KeyForwardingControls() const {
  return {listView2_, buttonRefresh_, buttonClearList_, buttonProcess_};
}

void BatchPage::ShowSettings(const Settings& s) {
  editInputFolder_->setText(FromFileSystem(s.inputFolder));
  editOutputFolder_->setText(FromFileSystem(s.outputFolder));
  SelectIndex(comboBoxFilter_, s.batchFilterIndex);
  checkBoxAutoscroll_->setChecked(s.autoscroll);
}

void BatchPage::ReadControls(Settings& s) const {
  // Paths go through ToFileSystem here and FromFileSystem in ShowSettings, so the settings hold
  // file-system form and the edits hold display text.
  s.inputFolder = ToFileSystem(editInputFolder_->text());
  s.outputFolder = ToFileSystem(editOutputFolder_->text());
  s.batchFilterIndex = comboBoxFilter_->currentIndex();
  s.autoscroll = checkBoxAutoscroll_->isChecked();
}

}  // namespace pelmora

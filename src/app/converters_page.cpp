/*
 * Builds the Converters tab and keeps it in step with the session's settings. ShowSettings pushes
 * settings into the controls, and each change of a built-in option calls the window context's
 * ReadControls. The external list is rebuilt from the session's ConverterList by
 * ShowConverterList. The editor's fields are gathered into a ConverterEditor by EditorFields and
 * handed to the list's Add or Set, either of which may refuse. selectingConverter_ mutes the
 * list's check-mark handler during programmatic changes, and converterEdited_ records unsaved
 * editor changes so that clicking another row can offer to save them first. Test runs the editor's
 * converter, not a listed one, on an image opened as Image 1.
 */
#include "app/converters_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "analysis/analysis_session.h"
#include "analysis/settings.h"
#include "app/color_convert.h"
#include "app/file_names.h"
#include "app/window_context.h"
#include "base/user_messages.h"
#include "converters/converter_list.h"
#include "converters/test_command.h"

namespace pelmora {

namespace {

// A null hint leaves the button without a tooltip.
QPushButton* MakeEditorButton(const char* name, const char* caption, const char* hint) {
  auto* button = new QPushButton(caption);
  button->setObjectName(name);
  if (hint) button->setToolTip(hint);
  return button;
}

QLineEdit* MakeEdit(const char* name) {
  auto* edit = new QLineEdit;
  edit->setObjectName(name);
  return edit;
}

}  // namespace

// Lays out three blocks from top to bottom: the built-in coders group, the external list (the only
// item given stretch factor 1, so it takes the spare height), and the editor grid with its button
// row. All signal wiring comes after the widgets exist.
ConvertersPage::ConvertersPage(WindowContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);

  auto* internal = new QGroupBox("Use this converters in analysis:");
  internal->setObjectName("GroupBoxInternal");
  auto* grid = new QGridLayout(internal);
  checkBoxJPG_ = new QCheckBox("Internal JPEG (?..100) or fixed");
  checkBoxJPG_->setObjectName("CheckBoxJPG");
  radioButtonVar_ = new QRadioButton("40..100");
  radioButtonVar_->setObjectName("RadioButtonVar");
  radioButtonFix_ = new QRadioButton("Fixed: 40");
  radioButtonFix_->setObjectName("RadioButtonFix");
  // The group lets at most one of the two radios be checked, so the variable and fixed JPEG ranges
  // exclude each other.
  auto* qualityRange = new QButtonGroup(this);
  qualityRange->addButton(radioButtonVar_);
  qualityRange->addButton(radioButtonFix_);
  labelQuality_ = new QLabel("Starting JPEG quality:");
  trackBar1_ = new QSlider(Qt::Horizontal);
  trackBar1_->setObjectName("TrackBar1");
  // The value is set before the slider's signal is connected below, so no ReadControls fires
  // during construction; the 40 matches the captions written above until TrackBar1Change rewrites
  // them.
  trackBar1_->setRange(1, 100);
  trackBar1_->setValue(40);
  checkBoxGIF_ = new QCheckBox("Internal GIF");
  checkBoxGIF_->setObjectName("CheckBoxGIF");
  checkBoxPNG_ = new QCheckBox("Internal PNG (very slow)");
  checkBoxPNG_->setObjectName("CheckBoxPNG");
  checkBoxImage2_ = new QCheckBox("Image 2 (if loaded)");
  checkBoxImage2_->setObjectName("CheckBoxImage2");
  grid->addWidget(checkBoxJPG_, 0, 0, 1, 2);
  grid->addWidget(radioButtonVar_, 1, 0);
  grid->addWidget(radioButtonFix_, 1, 1);
  grid->addWidget(labelQuality_, 2, 0);
  grid->addWidget(trackBar1_, 2, 1);
  grid->addWidget(checkBoxGIF_, 0, 2);
  grid->addWidget(checkBoxPNG_, 1, 2);
  grid->addWidget(checkBoxImage2_, 2, 2);
  // The formats coded in process through their libraries.
  checkBoxWebP_ = new QCheckBox("WebP");
  checkBoxWebP_->setObjectName("CheckBoxWebP");
  checkBoxAVIF_ = new QCheckBox("AVIF");
  checkBoxAVIF_->setObjectName("CheckBoxAVIF");
  checkBoxJXL_ = new QCheckBox("JPEG XL");
  checkBoxJXL_->setObjectName("CheckBoxJXL");
  comboBoxFormatQualities_ = new QComboBox;
  comboBoxFormatQualities_->setObjectName("ComboBoxFormatQualities");
  // Index 0 means search and index 1 means sweep; ShowSettings and ReadControls both rely on this
  // order.
  comboBoxFormatQualities_->addItems({"searched for the threshold", "swept from the start"});
  comboBoxFormatQualities_->setToolTip(
      "Searched: the lowest quality of WebP, AVIF and JPEG XL that keeps the similarity,\n"
      "with a few qualities beside it for the curve. Swept: every step, like the JPEG.");
  auto* libraries = new QHBoxLayout;
  for (QCheckBox* box : {checkBoxWebP_, checkBoxAVIF_, checkBoxJXL_}) libraries->addWidget(box);
  libraries->addWidget(new QLabel("qualities:"));
  libraries->addWidget(comboBoxFormatQualities_);
  libraries->addStretch(1);
  grid->addLayout(libraries, 3, 0, 1, 3);
  layout->addWidget(internal);

  layout->addWidget(new QLabel("Use this external converters in analysis:"));
  checkListBox1_ = new QListWidget;
  checkListBox1_->setObjectName("CheckListBox1");
  checkListBox1_->setSelectionMode(QAbstractItemView::SingleSelection);
  layout->addWidget(checkListBox1_, 1);

  auto* editor = new QGridLayout;
  editName_ = MakeEdit("EditName");
  editExtension_ = MakeEdit("EditExtension");
  editFileName_ = MakeEdit("EditFileName");
  editParameters_ = MakeEdit("EditParameters");
  comboBoxInput_ = new QComboBox;
  comboBoxInput_->setObjectName("ComboBoxInput");
  // The row index is cast straight to ConverterInputForm in EditorFields and back in ShowEditor,
  // so this order must match the enum's numbering.
  for (ConverterInputForm form : {ConverterInputForm::Original, ConverterInputForm::Ppm,
                                  ConverterInputForm::Png, ConverterInputForm::Bmp}) {
    const std::string_view word = InputFormWord(form);
    comboBoxInput_->addItem(QString::fromUtf8(word.data(), static_cast<qsizetype>(word.size())));
  }
  comboBoxInput_->setToolTip(
      "What the converter reads: Image 1's own file, or a lossless copy of the measured pixels");
  editDecode_ = MakeEdit("EditDecode");
  editDecode_->setToolTip(
      "Decoder command line with <OutputFile> and <DecodedFile> (PNG, or PPM "
      "when it says ppm), for formats Pelmora cannot read");
  auto* browse = new QToolButton;
  browse->setObjectName("SpeedButton1");
  browse->setText("...");
  panelColor_ = new QFrame;
  panelColor_->setObjectName("PanelColor");
  panelColor_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panelColor_->setFixedSize(40, 20);
  panelColor_->setAutoFillBackground(true);
  panelColor_->setCursor(Qt::PointingHandCursor);
  // The frame has no click signal; the filter sends its left-button releases to PanelColorClick.
  panelColor_->installEventFilter(this);
  editor->addWidget(new QLabel("Name:"), 0, 0);
  editor->addWidget(editName_, 0, 1);
  editor->addWidget(new QLabel("Extension:"), 0, 2);
  editor->addWidget(editExtension_, 0, 3);
  editor->addWidget(new QLabel("Color:"), 0, 4);
  editor->addWidget(panelColor_, 0, 5);
  editor->addWidget(new QLabel("Executable:"), 1, 0);
  auto* executable = new QHBoxLayout;
  executable->addWidget(editFileName_, 1);
  executable->addWidget(browse);
  editor->addLayout(executable, 1, 1, 1, 5);
  editor->addWidget(new QLabel("Command line parameters:"), 2, 0);
  editor->addWidget(editParameters_, 2, 1, 1, 5);
  editor->addWidget(new QLabel("Input:"), 3, 0);
  editor->addWidget(comboBoxInput_, 3, 1);
  editor->addWidget(new QLabel("Decode:"), 3, 2);
  editor->addWidget(editDecode_, 3, 3, 1, 3);
  layout->addLayout(editor);

  auto* buttons = new QHBoxLayout;
  QPushButton* add = MakeEditorButton("ButtonAdd", "Add", "Add current data to new item");
  QPushButton* set = MakeEditorButton("ButtonSet", "Set", "Set current data to selected item");
  QPushButton* clear = MakeEditorButton("ButtonClear", "Clear", "Clear current data");
  QPushButton* remove = MakeEditorButton("ButtonDelete", "Delete", "Delete selected item");
  QPushButton* test =
      MakeEditorButton("ButtonText", "Test", "Test converter, which described above");
  buttons->addStretch(1);
  for (QPushButton* button : {add, set, clear, remove, test}) buttons->addWidget(button);
  layout->addLayout(buttons);

  connect(trackBar1_, &QSlider::valueChanged, this, &ConvertersPage::TrackBar1Change);
  connect(checkBoxJPG_, &QCheckBox::toggled, this, &ConvertersPage::CheckBoxJPGClick);
  // Every other built-in option writes itself back at once. The JPEG box and the slider go through
  // their own handlers, which also call ReadControls.
  for (QAbstractButton* box : std::initializer_list<QAbstractButton*>{
           radioButtonVar_, radioButtonFix_, checkBoxGIF_, checkBoxPNG_, checkBoxImage2_,
           checkBoxWebP_, checkBoxAVIF_, checkBoxJXL_})
    connect(box, &QAbstractButton::toggled, &context_, &WindowContext::ReadControls);
  connect(comboBoxFormatQualities_, &QComboBox::currentIndexChanged, &context_,
          &WindowContext::ReadControls);
  // itemClicked fires only on a mouse click, not on setCurrentRow, so programmatic selection never
  // reaches CheckListBox1Click.
  connect(checkListBox1_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { CheckListBox1Click(checkListBox1_->row(item)); });
  // A user's check mark is written into the converter list at the same row. The flag skips the
  // itemChanged signals raised while ShowConverterList builds rows and sets their check states.
  connect(checkListBox1_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (selectingConverter_) return;
    const int row = checkListBox1_->row(item);
    ConverterList& converters = context_.session.settings().converters;
    if (row >= 0 && static_cast<size_t>(row) < converters.Count())
      converters.SetChecked(static_cast<size_t>(row), item->checkState() == Qt::Checked);
  });
  // Any text change marks the editor as unsaved, including the setText calls made by ShowEditor
  // and the clear calls made by ButtonClearClick, so those callers reset the flag afterwards.
  for (QLineEdit* edit : {editName_, editExtension_, editFileName_, editParameters_, editDecode_})
    connect(edit, &QLineEdit::textChanged, this, [this] { converterEdited_ = true; });
  connect(comboBoxInput_, &QComboBox::currentIndexChanged, this,
          [this] { converterEdited_ = true; });
  connect(browse, &QToolButton::clicked, this, &ConvertersPage::SpeedButton1Click);
  connect(add, &QPushButton::clicked, this, &ConvertersPage::ButtonAddClick);
  connect(set, &QPushButton::clicked, this, &ConvertersPage::ButtonSetClick);
  connect(clear, &QPushButton::clicked, this, &ConvertersPage::ButtonClearClick);
  connect(remove, &QPushButton::clicked, this, &ConvertersPage::ButtonDeleteClick);
  connect(test, &QPushButton::clicked, this, &ConvertersPage::ButtonTextClick);
  // Kept so EnableCommands can disable Test during long operations.
  buttonText_ = test;
  // The editor starts with no colour chosen, which shows the neutral button face.
  SetPanelColor(kNoColor);
}

// The radio captions follow the starting quality.
void ConvertersPage::TrackBar1Change() {
  const int quality = trackBar1_->value();
  radioButtonVar_->setText(QString("%1..100").arg(quality));
  radioButtonFix_->setText(QString("Fixed: %1").arg(quality));
  context_.ReadControls();
}

// The quality range applies only to the internal JPEG coder; the track bar also serves the
// converters with "<Quality>" and stays enabled.
void ConvertersPage::CheckBoxJPGClick() {
  radioButtonVar_->setEnabled(checkBoxJPG_->isChecked());
  radioButtonFix_->setEnabled(checkBoxJPG_->isChecked());
  context_.ReadControls();
}

// Rows are rebuilt in the list's order, so a row number equals the converter's index, which every
// other handler relies on. A select of -1 leaves no current row. The flag covers the whole
// rebuild.
void ConvertersPage::ShowConverterList(int select) {
  selectingConverter_ = true;
  checkListBox1_->clear();
  for (const ConverterItem& item : context_.session.settings().converters.Items()) {
    auto* row = new QListWidgetItem(QString::fromStdString(item.Caption()), checkListBox1_);
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(item.checked ? Qt::Checked : Qt::Unchecked);
  }
  checkListBox1_->setCurrentRow(select);
  selectingConverter_ = false;
}

// The file name goes through ToFileSystem so names with undecodable bytes still resolve. An input
// combo with no selection (-1) is clamped to 0, the first form. The colour is taken from
// panelColorValue_, not from the panel's palette.
ConverterEditor ConvertersPage::EditorFields() const {
  ConverterEditor editor;
  editor.name = editName_->text().toStdString();
  editor.extension = editExtension_->text().toStdString();
  editor.fileName = ToFileSystem(editFileName_->text());
  editor.parameters = editParameters_->text().toStdString();
  editor.color = panelColorValue_;
  editor.input = static_cast<ConverterInputForm>(std::max(0, comboBoxInput_->currentIndex()));
  editor.decode = editDecode_->text().toStdString();
  return editor;
}

// The field setters mark converterEdited_ as true, so callers that load a stored record reset it
// afterwards.
void ConvertersPage::ShowEditor(const ConverterEditor& editor) {
  editName_->setText(QString::fromStdString(editor.name));
  editExtension_->setText(QString::fromStdString(editor.extension));
  editFileName_->setText(FromFileSystem(editor.fileName));
  editParameters_->setText(QString::fromStdString(editor.parameters));
  comboBoxInput_->setCurrentIndex(static_cast<int>(editor.input));
  editDecode_->setText(QString::fromStdString(editor.decode));
  SetPanelColor(editor.color);
}

// The value is stored apart from the palette because kNoColor is painted with the button colour
// and could not be told apart from a chosen colour of the same shade.
void ConvertersPage::SetPanelColor(uint32_t color) {
  panelColorValue_ = color;
  QPalette colours = panelColor_->palette();
  colours.setColor(QPalette::Window,
                   color == kNoColor ? palette().color(QPalette::Button) : ColorFromBgr(color));
  panelColor_->setPalette(colours);
}

// When Add refuses, the editor keeps its fields and stays marked as unsaved. On success the new
// converter is the last row and gets selected. graphChanged asks for the graph to be drawn again.
void ConvertersPage::ButtonAddClick() {
  AnalysisSession& session = context_.session;
  ConverterList& list = session.settings().converters;
  if (!list.Add(EditorFields(), AddMode::Interactive, &context_.host, session.SeriesMaker()))
    return;
  ShowConverterList(static_cast<int>(list.Count()) - 1);
  converterEdited_ = false;
  emit graphChanged();
}

// With no row selected the index is -1 and Set decides what to do. A refused Set leaves
// converterEdited_ true, which CheckListBox1Click reads to learn the outcome.
void ConvertersPage::ButtonSetClick() {
  const int index = checkListBox1_->currentRow();
  AnalysisSession& session = context_.session;
  if (!session.settings().converters.Set(index, EditorFields(), &context_.host,
                                         session.SeriesMaker()))
    return;
  ShowConverterList(index);
  converterEdited_ = false;
  emit graphChanged();
}

// After the delete, the list is shown with no selection and the editor is emptied. Emptying it
// raises the edited flag through the text signals, so the flag is cleared last.
void ConvertersPage::ButtonDeleteClick() {
  const int index = checkListBox1_->currentRow();
  context_.session.settings().converters.Delete(index);
  ShowConverterList(-1);
  ButtonClearClick();
  converterEdited_ = false;
}

// Only the editor is reset; the converter list is untouched.
void ConvertersPage::ButtonClearClick() {
  for (QLineEdit* edit : {editName_, editExtension_, editFileName_, editParameters_, editDecode_})
    edit->clear();
  comboBoxInput_->setCurrentIndex(0);
  SetPanelColor(kNoColor);
}

// By the time itemClicked arrives, the clicked row is already current. For example, with row 2
// shown and edited and row 5 clicked, a "yes" reselects row 2 and runs Set on it. A successful Set
// moves the selection back to row 5; a refused one leaves row 2 selected.
void ConvertersPage::CheckListBox1Click(int clicked) {
  // The short-circuit asks the question only when a row was shown and its fields have changed
  // since.
  if (shownConverterIndex_ != -1 && converterEdited_ &&
      context_.dialogs.AskYesNo(this, "Converter properties has been changed. Save changes?")) {
    selectingConverter_ = true;
    checkListBox1_->setCurrentRow(shownConverterIndex_);
    selectingConverter_ = false;
    ButtonSetClick();
    // A refused Set keeps the item that was shown selected.
    if (!converterEdited_) {
      selectingConverter_ = true;
      checkListBox1_->setCurrentRow(clicked);
      selectingConverter_ = false;
    }
  }
  // The editor shows whichever row is current now. With no valid row it keeps its fields, and
  // shownConverterIndex_ may become -1.
  const int selected = checkListBox1_->currentRow();
  const ConverterList& list = context_.session.settings().converters;
  if (selected >= 0 && static_cast<size_t>(selected) < list.Count())
    ShowEditor(EditorFromRecord(list[static_cast<size_t>(selected)].info));
  shownConverterIndex_ = selected;
  converterEdited_ = false;
}

// The colour dialog starts from the chosen colour, or from the button face when none is chosen. A
// cancelled dialog changes nothing. The flag is set here by hand because the panel has no text
// signal.
void ConvertersPage::PanelColorClick() {
  const QColor initial = panelColorValue_ == kNoColor ? palette().color(QPalette::Button)
                                                      : ColorFromBgr(panelColorValue_);
  const std::optional<QColor> chosen = context_.dialogs.ChooseColor(this, initial);
  if (!chosen) return;
  SetPanelColor(BgrFromColor(*chosen));
  converterEdited_ = true;
}

// A cancelled dialog leaves the field as it was. Setting the text marks the editor as unsaved
// through its textChanged connection.
void ConvertersPage::SpeedButton1Click() {
  if (context_.dialogs.OpenFile(this, context_.converterDialog))
    editFileName_->setText(context_.converterDialog.fileName);
}

// Test: the editor's converter (not a listed one) on an image chosen now, its result shown as
// Image 2.
void ConvertersPage::ButtonTextClick() {
  // The checks run in a fixed order: executable, idle state, Image 1, save name. Only then does
  // the test run, so a missing program is reported before anything is opened.
  const ConverterEditor editor = EditorFields();
  if (!ConverterExecutableExists(editor.fileName)) {
    context_.dialogs.ShowMessage(this,
                                 QString::fromStdString(FileNotExistsMessage(editor.fileName)));
    return;
  }
  // Its picture cannot be opened while a run goes on.
  if (context_.Busy()) {
    context_.RefuseOpenDuringRun();
    return;
  }
  // Image 1 is checked right after the emit, which relies on the connected handler running before
  // emit returns. An empty Image 1 covers both a cancelled open and a failed one.
  emit openImage1Requested();
  if (context_.session.Image1().IsEmpty()) {
    context_.dialogs.ShowMessage(this, "Error of opening image");
    return;
  }
  // Cancelling the save dialog ends the test without a message.
  if (!context_.dialogs.SaveFile(this, context_.saveDialog)) return;

  ConverterTestRequest request;
  request.editor = editor;
  request.imagePath = ToFileSystem(context_.openImageDialog.fileName);
  request.saveName = ToFileSystem(context_.saveDialog.fileName);
  request.quality = trackBar1_->value();
  // Widening to int64_t before multiplying keeps the product from overflowing int. For example,
  // 3,000,000 seconds times 1000 is past the 32-bit range.
  request.timeout =
      std::chrono::milliseconds(int64_t{context_.session.settings().converterTimeout} * 1000);
  // The test runs synchronously between Begin and EndLongOperation.
  context_.BeginLongOperation();
  context_.ShowStage("Testing the converter...");
  const ConverterTestResult result = RunConverterTest(request, context_.host);
  context_.EndLongOperation();
  // When the test reports an output path, it replaces the save dialog's name, even if the status
  // is not Done.
  if (!result.outputPath.empty()) context_.saveDialog.fileName = FromFileSystem(result.outputPath);
  // Only a Done result is opened, and it is opened as Image 2.
  if (result.status == ConverterTestStatus::Done)
    context_.OpenImage(2, FromFileSystem(result.outputPath), false);
}

void ConvertersPage::EnableCommands(bool idle) { buttonText_->setEnabled(idle); }

// These are the top group's options and the converter list; the editor's fields and buttons are
// not included.
QList<QWidget*> ConvertersPage::KeyForwardingControls() const {
  return {checkBoxJPG_,  radioButtonVar_, radioButtonFix_,          trackBar1_,
          checkBoxGIF_,  checkBoxPNG_,    checkBoxImage2_,          checkBoxWebP_,
          checkBoxAVIF_, checkBoxJXL_,    comboBoxFormatQualities_, checkListBox1_};
}

// The toggles fire ReadControls while the values arrive. The explicit calls below set the captions
// and the radio enabling even when a setter changed nothing and so emitted no signal.
void ConvertersPage::ShowSettings(const Settings& s) {
  checkBoxJPG_->setChecked(s.jpgCheck);
  checkBoxGIF_->setChecked(s.gifCheck);
  checkBoxPNG_->setChecked(s.pngCheck);
  checkBoxImage2_->setChecked(s.im2Check);
  checkBoxWebP_->setChecked(s.webpCheck);
  checkBoxAVIF_->setChecked(s.avifCheck);
  checkBoxJXL_->setChecked(s.jxlCheck);
  // Search maps to index 0 and any other choice to index 1.
  comboBoxFormatQualities_->setCurrentIndex(s.formatQualities == QualityChoice::Search ? 0 : 1);
  radioButtonVar_->setChecked(s.jpgVar);
  radioButtonFix_->setChecked(!s.jpgVar);
  trackBar1_->setValue(s.jpgUserQuality);
  TrackBar1Change();
  CheckBoxJPGClick();
  ShowConverterList(checkListBox1_->currentRow());
}

// Index 1 reads as Sweep; anything else, including -1, reads as Search. The fixed range is implied
// by jpgVar being false.
void ConvertersPage::ReadControls(Settings& s) const {
  s.jpgCheck = checkBoxJPG_->isChecked();
  s.gifCheck = checkBoxGIF_->isChecked();
  s.pngCheck = checkBoxPNG_->isChecked();
  s.im2Check = checkBoxImage2_->isChecked();
  s.webpCheck = checkBoxWebP_->isChecked();
  s.avifCheck = checkBoxAVIF_->isChecked();
  s.jxlCheck = checkBoxJXL_->isChecked();
  s.formatQualities =
      comboBoxFormatQualities_->currentIndex() == 1 ? QualityChoice::Sweep : QualityChoice::Search;
  s.jpgVar = radioButtonVar_->isChecked();
  s.jpgUserQuality = trackBar1_->value();
}

// The event is passed on to the base filter, not consumed, after the click is handled.
bool ConvertersPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panelColor_ && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    PanelColorClick();
  return QWidget::eventFilter(watched, event);
}

}  // namespace pelmora

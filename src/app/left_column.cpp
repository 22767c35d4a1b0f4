/*
 * Builds the fixed-width left column: the open, compare, analyze and save commands, the result
 * fields and the last-error label. Each command checks whether the window is busy, reads the
 * controls it needs and makes one session call, bracketed by BeginLongOperation and
 * EndLongOperation for the long ones. The results come back through ShowDisplay, which copies the
 * session's display texts, hints and colour into the widgets, and EnableCommands sets which
 * commands can be clicked. The error label is made clickable through an event filter and opens the
 * errors log in a viewer window made once and then reused.
 */
#include "app/left_column.h"

#include <cstdlib>

#include <QEvent>
#include <QFileInfo>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "analysis/analysis_display.h"
#include "analysis/analysis_session.h"
#include "app/file_names.h"
#include "app/text_viewer.h"
#include "app/window_context.h"
#include "base/user_messages.h"
#include "platform/file_util.h"
#include "platform/program_folder.h"

namespace pelmora {

namespace {

QPushButton* MakeButton(const char* name, const char* caption, bool bold) {
  auto* button = new QPushButton(caption);
  button->setObjectName(name);
  if (bold) {
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
  }
  return button;
}

QLineEdit* MakeResultBox(const char* name) {
  // Result boxes start at "...", read-only and without a frame, so they look like labels whose
  // text can still be selected and copied.
  auto* edit = new QLineEdit("...");
  edit->setObjectName(name);
  edit->setReadOnly(true);
  edit->setFrame(false);
  QFont font = edit->font();
  font.setBold(true);
  edit->setFont(font);
  return edit;
}

// Hints keep the line breaks of their texts; a tooltip breaks lines at '\n'.
QString HintText(const std::string& hint) {
  QString text = QString::fromStdString(hint);
  // "\r\n" is replaced first; replacing lone '\r' first would turn each Windows line end into two
  // breaks. Example: "a\r\nb\rc" becomes "a\nb\nc".
  text.replace("\r\n", "\n");
  text.replace('\r', '\n');
  return text;
}

}  // namespace

LeftColumn::LeftColumn(WindowContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
  setObjectName("PanelLeft");
  // Fixed width: the column does not grow with the window.
  setFixedWidth(118);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  button1_ = MakeButton("Button1", "Image 1", true);
  button2_ = MakeButton("Button2", "Image 2", false);
  buttonCompare_ = MakeButton("ButtonCompare", "Compare", false);
  buttonAnalyze_ = MakeButton("ButtonAnalyze", "Analyze", true);
  connect(button1_, &QPushButton::clicked, this, &LeftColumn::Button1Click);
  connect(button2_, &QPushButton::clicked, this, &LeftColumn::Button2Click);
  connect(buttonCompare_, &QPushButton::clicked, this, &LeftColumn::ButtonCompareClick);
  connect(buttonAnalyze_, &QPushButton::clicked, this, &LeftColumn::ButtonAnalyzeClick);
  for (QPushButton* button : {button1_, button2_, buttonCompare_, buttonAnalyze_})
    layout->addWidget(button);

  layout->addSpacing(6);
  layout->addWidget(new QLabel("Best choice:"));
  labelBestChoice_ = new QLabel("...");
  labelBestChoice_->setObjectName("LabelBestChoice");
  labelBestChoice_->setWordWrap(true);
  QFont bestFont = labelBestChoice_->font();
  bestFont.setBold(true);
  bestFont.setPixelSize(16);
  labelBestChoice_->setFont(bestFont);
  labelBestChoice_->setStyleSheet("color: navy;");
  layout->addWidget(labelBestChoice_);

  layout->addWidget(new QLabel("RGB similarity:"));
  edit1_ = MakeResultBox("Edit1");
  layout->addWidget(edit1_);
  layout->addWidget(new QLabel("Gray similarity:"));
  edit2_ = MakeResultBox("Edit2");
  layout->addWidget(edit2_);
  layout->addWidget(new QLabel("SSIM:"));
  editSsim_ = MakeResultBox("EditSsim");
  layout->addWidget(editSsim_);
  layout->addWidget(new QLabel("File size:"));
  labelSize_ = new QLabel("...");
  labelSize_->setObjectName("LabelSize");
  layout->addWidget(labelSize_);
  // The best result's pixel size, shown when it is smaller than Image 1's.
  labelBestPixelSize_ = new QLabel;
  labelBestPixelSize_->setObjectName("LabelBestPixelSize");
  labelBestPixelSize_->setWordWrap(true);
  labelBestPixelSize_->setStyleSheet("color: #008000;");
  // Hidden until ShowDisplay finds a reduced best result.
  labelBestPixelSize_->hide();
  layout->addWidget(labelBestPixelSize_);

  buttonSave_ = MakeButton("ButtonSave", "Save", true);
  buttonSave_->setEnabled(false);
  connect(buttonSave_, &QPushButton::clicked, this, &LeftColumn::ButtonSaveClick);
  layout->addWidget(buttonSave_);

  layout->addSpacing(6);
  labelLastError_ = new QLabel(kNoErrors);
  labelLastError_->setObjectName("LabelLastError");
  labelLastError_->setToolTip(kNoErrors);
  labelLastError_->setWordWrap(true);
  labelLastError_->setCursor(Qt::PointingHandCursor);
  // QLabel has no click signal; eventFilter turns a left-button release into LabelLastErrorClick.
  labelLastError_->installEventFilter(this);
  layout->addWidget(labelLastError_);
  layout->addStretch(1);
}

QList<QWidget*> LeftColumn::KeyForwardingControls() const {
  return {button1_, button2_, buttonCompare_, buttonAnalyze_, buttonSave_, edit1_, edit2_};
}

// Each command reads what it needs, calls the session once, and leaves the showing to the
// session's notifications.
void LeftColumn::Button1Click() {
  // The command is disabled during a run; the Test command still comes here.
  if (context_.Busy()) {
    // While busy, opening is refused with a message instead of being ignored.
    context_.RefuseOpenDuringRun();
    return;
  }
  // A cancelled dialog changes nothing.
  if (!context_.dialogs.OpenFile(this, context_.openImageDialog)) return;
  context_.OpenImage(1, context_.openImageDialog.fileName, true);
}

void LeftColumn::Button2Click() {
  if (context_.Busy()) {
    context_.RefuseOpenDuringRun();
    return;
  }
  if (!context_.dialogs.OpenFile(this, context_.openImageDialog)) return;
  context_.OpenImage(2, context_.openImageDialog.fileName, true);
}

void LeftColumn::ButtonCompareClick() {
  // A click while busy does nothing and shows no message.
  if (context_.Busy()) return;
  context_.ReadControls();
  context_.BeginLongOperation();
  // The stage text is shown before the call, which can take a long time.
  context_.ShowStage("Comparing Image 1 and Image 2...");
  context_.session.Compare();
  context_.EndLongOperation();
}

void LeftColumn::ButtonAnalyzeClick() {
  AnalysisSession& session = context_.session;
  if (session.AnalysisRunning()) {
    // The Stop command: the caption turns back and the run winds down at its next step.
    session.Analyze();
    return;
  }
  // A comparison, a converter test or a batch run between two files is on the stack: a run
  // started inside it would replace the images it is reading.
  if (context_.Busy()) return;
  context_.ReadControls();
  context_.BeginLongOperation();
  context_.ShowStage("Analyzing...");
  session.Analyze();
  context_.EndLongOperation();
}

void LeftColumn::ButtonSaveClick() {
  // Checked here too, since the command can be reached while the button is disabled.
  if (!context_.session.Display().saveEnabled) return;
  FileDialogState& dialog = context_.saveDialog;
  // The name is proposed afresh each time from Image 1 and the best result's extension.
  dialog.fileName = ProposedSaveName();
  if (!context_.dialogs.SaveFile(this, dialog)) return;
  std::string savedAs;
  // The session may save under a different name; savedAs receives it, and an empty one leaves the
  // dialog's name alone.
  context_.session.SaveBest(ToFileSystem(dialog.fileName), &savedAs);
  // The dialog keeps the name with the best result's extension.
  if (!savedAs.empty()) dialog.fileName = FromFileSystem(savedAs);
}

QString LeftColumn::ProposedSaveName() const {
  const QFileInfo image1(FromFileSystem(context_.session.Image1().ImageInfo().FileName));
  // Folder order: that of the last saved name, else the dialog's initial folder, else Image 1's
  // folder.
  QString folder = context_.saveDialog.fileName.isEmpty()
                       ? context_.saveDialog.initialDir
                       : QFileInfo(context_.saveDialog.fileName).absolutePath();
  if (folder.isEmpty()) folder = image1.absolutePath();
  const QString extension = QString::fromStdString(context_.session.Best().BestExtension);
  const QString base =
      image1.completeBaseName().isEmpty() ? QString("best") : image1.completeBaseName();
  // Example: Image 1 "/pics/cat.photo.bmp", no earlier save, no initial folder and extension
  // ".jpg" give "/pics/cat.photo.jpg".
  return QFileInfo(folder + "/" + base + extension).absoluteFilePath();
}

// "Errors.log" in a viewer window of the program; the newest lines are at the end.
void LeftColumn::LabelLastErrorClick() {
  const std::string path = ErrorsLogPath();
  if (!FileExists(path)) {
    context_.dialogs.ShowMessage(this, QString::fromStdString(FileNotExistsMessage(path)));
    return;
  }
  // The viewer is made once, as a child of the window, and reused by later clicks.
  if (!errorsLog_) {
    errorsLog_ = new TextViewer(window());
    errorsLog_->setObjectName("ErrorsLogWindow");
    errorsLog_->setWindowTitle("Errors.log");
  }
  errorsLog_->ShowTextFile(FromFileSystem(path));
}

void LeftColumn::ShowDisplay() {
  const AnalysisDisplay& d = context_.session.Display();
  labelBestChoice_->setText(QString::fromStdString(d.bestChoice.text));
  labelBestChoice_->setToolTip(HintText(d.bestChoice.hint));
  // Green when the display asks for it, otherwise the palette's usual text colour, for all three
  // result boxes.
  const QColor textColor = d.similarityColor == TextColor::Green
                               ? QColor(0, 0x80, 0)
                               : palette().color(QPalette::WindowText);
  for (auto [edit, text] :
       {std::pair{edit1_, &d.rgb}, std::pair{edit2_, &d.gray}, std::pair{editSsim_, &d.ssim}}) {
    edit->setText(QString::fromStdString(text->text));
    edit->setToolTip(HintText(text->hint));
    QPalette colours = edit->palette();
    colours.setColor(QPalette::Text, textColor);
    edit->setPalette(colours);
  }
  labelSize_->setText(QString::fromStdString(d.size));
  const ReferenceReport& reference = context_.session.Reference();
  // The reduced size is shown only with a green result whose reference was resized; any other
  // result hides the label.
  const bool reduced = d.similarityColor == TextColor::Green && reference.resized;
  labelBestPixelSize_->setVisible(reduced);
  if (reduced) {
    const TpelImage& image1 = context_.session.Image1();
    // Example: "640 x 480, reduced".
    labelBestPixelSize_->setText(
        QString("%1 x %2, reduced").arg(reference.width).arg(reference.height));
    labelBestPixelSize_->setToolTip(
        QString("The best result has %1 x %2 pixels: Image 1 (%3 x %4) was reduced before "
                "the analysis")
            .arg(reference.width)
            .arg(reference.height)
            .arg(image1.Width())
            .arg(std::abs(image1.Height())));
  }
  labelLastError_->setText(QString::fromStdString(d.lastError.text));
  labelLastError_->setToolTip(HintText(d.lastError.hint));
  // The caption comes from the display, so the same button reads Stop during a run.
  buttonAnalyze_->setText(QString::fromStdString(d.analyzeCaption));
}

void LeftColumn::EnableCommands(bool idle, bool saveEnabled, bool analyzeEnabled) {
  // The open and compare commands follow idle alone.
  for (QPushButton* button : {button1_, button2_, buttonCompare_}) button->setEnabled(idle);
  // Save needs both: idle and a result that can be saved.
  buttonSave_->setEnabled(idle && saveEnabled);
  // Analyze has its own flag rather than idle, so it can stay clickable as Stop during a run.
  buttonAnalyze_->setEnabled(analyzeEnabled);
}

void LeftColumn::ShowOpenRefused() {
  // Overwrites the error label until the next ShowDisplay.
  labelLastError_->setText(kNotOpenedDuringRun);
  labelLastError_->setToolTip(kNotOpenedDuringRunHint);
}

bool LeftColumn::eventFilter(QObject* watched, QEvent* event) {
  // Only a left-button release on the error label counts as a click.
  if (watched == labelLastError_ && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    LabelLastErrorClick();
  // The event is passed on, not consumed.
  return QWidget::eventFilter(watched, event);
}

}  // namespace pelmora

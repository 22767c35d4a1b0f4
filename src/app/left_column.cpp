// The left column beside the tabs: the image, compare and analyze buttons, the best choice with
// its similarity boxes and size line, Save, and the error label; and how it shows the session's
// display state.
#include <QAction>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "analysis/analysis_display.h"
#include "analysis/analysis_session.h"
#include "app/main_window.h"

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
  text.replace("\r\n", "\n");
  text.replace('\r', '\n');
  return text;
}

}  // namespace

QWidget* TForm1::BuildLeftColumn() {
  auto* column = new QWidget;
  column->setObjectName("PanelLeft");
  column->setFixedWidth(118);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);

  button1_ = MakeButton("Button1", "Image 1", true);
  button2_ = MakeButton("Button2", "Image 2", false);
  buttonCompare_ = MakeButton("ButtonCompare", "Compare", false);
  buttonAnalyze_ = MakeButton("ButtonAnalyze", "Analyze", true);
  connect(button1_, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(button2_, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(buttonCompare_, &QPushButton::clicked, this, &TForm1::ButtonCompareClick);
  connect(buttonAnalyze_, &QPushButton::clicked, this, &TForm1::ButtonAnalyzeClick);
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
  layout->addWidget(new QLabel("File size:"));
  labelSize_ = new QLabel("...");
  labelSize_->setObjectName("LabelSize");
  layout->addWidget(labelSize_);

  buttonSave_ = MakeButton("ButtonSave", "Save", true);
  buttonSave_->setEnabled(false);
  connect(buttonSave_, &QPushButton::clicked, actionSave_, &QAction::trigger);
  connect(actionSave_, &QAction::changed, buttonSave_,
          [this] { buttonSave_->setEnabled(actionSave_->isEnabled()); });
  layout->addWidget(buttonSave_);

  layout->addSpacing(6);
  labelLastError_ = new QLabel(kNoErrors);
  labelLastError_->setObjectName("LabelLastError");
  labelLastError_->setToolTip(kNoErrors);
  labelLastError_->setWordWrap(true);
  labelLastError_->setCursor(Qt::PointingHandCursor);
  labelLastError_->installEventFilter(this);
  layout->addWidget(labelLastError_);
  layout->addStretch(1);
  return column;
}

void TForm1::ShowDisplay() {
  const AnalysisDisplay& d = session_->Display();
  labelBestChoice_->setText(QString::fromStdString(d.bestChoice.text));
  labelBestChoice_->setToolTip(HintText(d.bestChoice.hint));
  const QColor textColor =
      d.similarityColor == TextColor::Green ? QColor(0, 0x80, 0) : palette().color(QPalette::WindowText);
  for (auto [edit, text] : {std::pair{edit1_, &d.rgb}, std::pair{edit2_, &d.gray}}) {
    edit->setText(QString::fromStdString(text->text));
    edit->setToolTip(HintText(text->hint));
    QPalette colours = edit->palette();
    colours.setColor(QPalette::Text, textColor);
    edit->setPalette(colours);
  }
  labelSize_->setText(QString::fromStdString(d.size));
  actionSave_->setEnabled(d.saveEnabled);
  labelLastError_->setText(QString::fromStdString(d.lastError.text));
  labelLastError_->setToolTip(HintText(d.lastError.hint));
  buttonAnalyze_->setText(QString::fromStdString(d.analyzeCaption));
}

}  // namespace pelmora

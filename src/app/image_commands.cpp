// The commands of the left column and the image tool bar: open Image 1 and Image 2, Compare,
// Analyze (Stop while it runs), Save, Adapt 2, Clear 2, and the error label. Each reads what it
// needs, calls the session once, and leaves the showing to the session's notifications.
#include <QUrl>

#include "analysis/analysis_session.h"
#include "analysis/user_messages.h"
#include "app/main_window.h"
#include "platform/file_util.h"
#include "platform/program_folder.h"

namespace pelmora {

void TForm1::Button1Click() {
  if (!dialogs_.OpenFile(this, openDialog1_)) return;
  session_->LoadImage1(openDialog1_.fileName.toStdString());
}

void TForm1::Button2Click() {
  if (!dialogs_.OpenFile(this, openDialog1_)) return;
  session_->LoadImage2(openDialog1_.fileName.toStdString());
}

void TForm1::ButtonCompareClick() {
  ReadControls();
  BeginLongOperation();
  session_->Compare();
  EndLongOperation();
}

void TForm1::ButtonAnalyzeClick() {
  if (session_->AnalysisRunning()) {
    // The Stop command: the caption turns back and the run winds down at its next step.
    session_->Analyze();
    return;
  }
  ReadControls();
  BeginLongOperation();
  session_->Analyze();
  EndLongOperation();
}

void TForm1::ButtonSaveClick() {
  if (!session_->Display().saveEnabled) return;
  if (!dialogs_.SaveFile(this, saveDialog1_)) return;
  std::string savedAs;
  session_->SaveBest(saveDialog1_.fileName.toStdString(), &savedAs);
  // The dialog keeps the name with the best result's extension.
  if (!savedAs.empty()) saveDialog1_.fileName = QString::fromStdString(savedAs);
}

void TForm1::ToolButtonAdapt2Click() {
  ReadControls();
  session_->Adapt2();
}

void TForm1::ToolButtonClear2Click() { session_->ClearImage2(); }

void TForm1::LabelLastErrorClick() {
  const std::string path = ErrorsLogPath();
  if (!FileExists(path)) {
    dialogs_.ShowMessage(this, QString::fromStdString(FileNotExistsMessage(path)));
    return;
  }
  dialogs_.OpenUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

}  // namespace pelmora

/*
 * Implements the dialog interface with Qt's own boxes and dialogs. Message boxes take the
 * application's name as caption, the open and save commands share one file dialog runner that
 * starts from a FileDialogState and writes the choice back into it, and the colour and folder
 * choosers turn Cancel into an empty optional.
 */
#include "app/user_dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "app/folder_chooser.h"

namespace pelmora {

namespace {

// The caption of every box is the application's title, as on the main window.
QString BoxTitle() { return QApplication::applicationName(); }

// Runs one modal file dialog; only on OK with a file selected does it write back the name and
// filter, so a Cancel leaves the state as it was.
bool RunFileDialog(QWidget* parent, FileDialogState& state, QFileDialog::AcceptMode mode) {
  QFileDialog dialog(parent, state.title);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                     : QFileDialog::AnyFile);
  // The save dialogs ask their own overwrite question once the name is final.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (!state.filters.isEmpty()) {
    dialog.setNameFilters(state.filters);
    // filterIndex is 1-based, so 2 selects filters[1]; 0 or a number past the list leaves the
    // dialog's first filter.
    const int index = state.filterIndex - 1;
    if (index >= 0 && index < state.filters.size()) dialog.selectNameFilter(state.filters[index]);
  }
  // A name chosen before wins over initialDir: the dialog opens in that file's folder with the
  // file already selected.
  if (!state.fileName.isEmpty()) {
    const QFileInfo last(state.fileName);
    dialog.setDirectory(last.absolutePath());
    dialog.selectFile(last.fileName());
  } else if (!state.initialDir.isEmpty()) {
    dialog.setDirectory(state.initialDir);
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  state.fileName = dialog.selectedFiles().constFirst();
  // A filter not found in the list (indexOf gives -1) keeps the old filterIndex; a match at
  // position 0 stores 1.
  const int chosen = state.filters.indexOf(dialog.selectedNameFilter());
  if (chosen >= 0) state.filterIndex = chosen + 1;
  return true;
}

}  // namespace

void QtUserDialogs::ShowMessage(QWidget* parent, const QString& text) {
  QMessageBox::information(parent, BoxTitle(), text);
}

bool QtUserDialogs::AskYesNo(QWidget* parent, const QString& question) {
  // Any answer but Yes gives false.
  return QMessageBox::question(parent, BoxTitle(), question, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

bool QtUserDialogs::OpenFile(QWidget* parent, FileDialogState& state) {
  return RunFileDialog(parent, state, QFileDialog::AcceptOpen);
}

bool QtUserDialogs::SaveFile(QWidget* parent, FileDialogState& state) {
  return RunFileDialog(parent, state, QFileDialog::AcceptSave);
}

std::optional<QColor> QtUserDialogs::ChooseColor(QWidget* parent, const QColor& initial) {
  // getColor gives an invalid colour on Cancel, which becomes nullopt.
  const QColor color = QColorDialog::getColor(initial, parent);
  if (!color.isValid()) return std::nullopt;
  return color;
}

std::optional<QString> QtUserDialogs::ChooseFolder(QWidget* parent, const QString& initial) {
  TForm2 chooser(parent);
  chooser.SelectFolder(initial);
  if (chooser.exec() != QDialog::Accepted) return std::nullopt;
  return chooser.SelectedFolder();
}

}  // namespace pelmora

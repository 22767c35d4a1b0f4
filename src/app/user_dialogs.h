// UserDialogs: every modal question the window asks (message boxes, file, colour and folder
// dialogs), behind one interface. The program uses the Qt dialogs; the GUI tests put in answers
// of their own.
#pragma once

#include <optional>

#include <QColor>
#include <QString>
#include <QStringList>

class QWidget;

namespace pelmora {

// What a file dialog keeps between uses: its title, its filters ("Name (*.a *.b)"), the filter
// chosen last (1-based), the folder it starts in, and the name chosen last.
struct FileDialogState {
  QString title;
  QStringList filters;
  int filterIndex = 1;
  QString initialDir;
  QString fileName;
};

class UserDialogs {
 public:
  virtual ~UserDialogs() = default;
  // An information box with a fixed text.
  virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
  // A confirmation with Yes and No; true means Yes.
  virtual bool AskYesNo(QWidget* parent, const QString& question) = 0;
  // Open and save dialogs: true on OK, with state.fileName (and state.filterIndex) updated.
  virtual bool OpenFile(QWidget* parent, FileDialogState& state) = 0;
  virtual bool SaveFile(QWidget* parent, FileDialogState& state) = 0;
  // The colour dialog preset with `initial`; nothing on Cancel.
  virtual std::optional<QColor> ChooseColor(QWidget* parent, const QColor& initial) = 0;
  // The folder chooser (TForm2): selects `initial` first when it exists; nothing on Cancel.
  virtual std::optional<QString> ChooseFolder(QWidget* parent, const QString& initial) = 0;
};

// The real dialogs.
class QtUserDialogs final : public UserDialogs {
 public:
  void ShowMessage(QWidget* parent, const QString& text) override;
  bool AskYesNo(QWidget* parent, const QString& question) override;
  bool OpenFile(QWidget* parent, FileDialogState& state) override;
  bool SaveFile(QWidget* parent, FileDialogState& state) override;
  std::optional<QColor> ChooseColor(QWidget* parent, const QColor& initial) override;
  std::optional<QString> ChooseFolder(QWidget* parent, const QString& initial) override;
};

}  // namespace pelmora

// Dialog answers for the GUI tests: every message and question is recorded, and the answers
// the tests queued are given in order (Cancel or No when none is left).
#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QStringList>

#include "app/user_dialogs.h"

namespace pelmora {

class ScriptedDialogs final : public UserDialogs {
 public:
  void ShowMessage(QWidget* parent, const QString& text) override;
  bool AskYesNo(QWidget* parent, const QString& question) override;
  bool OpenFile(QWidget* parent, FileDialogState& state) override;
  bool SaveFile(QWidget* parent, FileDialogState& state) override;
  std::optional<QColor> ChooseColor(QWidget* parent, const QColor& initial) override;
  std::optional<QString> ChooseFolder(QWidget* parent, const QString& initial) override;

  // Shown and asked so far.
  QStringList messages;
  QStringList questions;
  QStringList fileDialogTitles;
  QStringList proposedSaveNames;  // the name a save dialog showed when it opened
  QList<QColor> colorPresets;

  // Answers, taken from the front. An empty file name or folder is Cancel.
  QList<bool> answers;
  QStringList openAnswers;
  QStringList saveAnswers;
  QList<std::optional<QColor>> colors;
  QList<std::optional<QString>> folders;

  // Called after a message is recorded (a test may act while the window waits on it).
  std::function<void(const QString&)> onMessage;
};

}  // namespace pelmora

/*
 * Each dialog records what it was shown and answers from the front of its queue. An empty queue or
 * an empty name counts as Cancel or No.
 */
#include "scripted_dialogs.h"

namespace pelmora {

void ScriptedDialogs::ShowMessage(QWidget*, const QString& text) {
  messages << text;
  if (onMessage) onMessage(text);
}

bool ScriptedDialogs::AskYesNo(QWidget*, const QString& question) {
  questions << question;
  // With no queued answers the reply is No.
  return answers.isEmpty() ? false : answers.takeFirst();
}

bool ScriptedDialogs::OpenFile(QWidget*, FileDialogState& state) {
  fileDialogTitles << state.title;
  const QString name = openAnswers.isEmpty() ? QString() : openAnswers.takeFirst();
  // On Cancel, state.fileName keeps the name the caller proposed.
  if (name.isEmpty()) return false;
  state.fileName = name;
  return true;
}

bool ScriptedDialogs::SaveFile(QWidget*, FileDialogState& state) {
  fileDialogTitles << state.title;
  // The proposed name is recorded before it is overwritten by the answer.
  proposedSaveNames << state.fileName;
  const QString name = saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
  if (name.isEmpty()) return false;
  state.fileName = name;
  return true;
}

std::optional<QColor> ScriptedDialogs::ChooseColor(QWidget*, const QColor& initial) {
  colorPresets << initial;
  // A queued nullopt is also a Cancel.
  return colors.isEmpty() ? std::nullopt : colors.takeFirst();
}

std::optional<QString> ScriptedDialogs::ChooseFolder(QWidget*, const QString&) {
  // The folder dialog records nothing; it only answers.
  return folders.isEmpty() ? std::nullopt : folders.takeFirst();
}

}  // namespace pelmora

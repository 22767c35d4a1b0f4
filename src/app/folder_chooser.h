// TForm2: the folder chooser of the batch tab. A tree of the file system's folders with "&OK"
// and "&Cancel"; it has no logic of its own beyond selecting and reporting one folder.
#pragma once

#include <QDialog>
#include <QString>

class QFileSystemModel;
class QPushButton;
class QTreeView;

namespace pelmora {

class TForm2 final : public QDialog {
  Q_OBJECT

 public:
  explicit TForm2(QWidget* parent = nullptr);

  // Selects and shows `folder` in the tree when it exists.
  void SelectFolder(const QString& folder);
  // The selected folder's path; empty when nothing (or no folder) is selected.
  QString SelectedFolder() const;

 private:
  QFileSystemModel* model_ = nullptr;
  QTreeView* tree_ = nullptr;
};

}  // namespace pelmora

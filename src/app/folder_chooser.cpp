/*
 * Builds a dialog whose tree shows only folders and drives from a QFileSystemModel rooted at the
 * file system's root, with OK and Cancel wired to accept and reject. SelectFolder moves the tree's
 * current index to an existing folder and SelectedFolder reads that index back as a path, so a
 * caller sets a start folder, runs the dialog, then asks for the result.
 */
#include "app/folder_chooser.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace pelmora {

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
  setObjectName("Form2");
  setWindowTitle("Choose folder");
  resize(292, 260);
  setMinimumSize(190, 190);

  model_ = new QFileSystemModel(this);
  // Files are filtered out, so every row is a folder or a drive, and the "." and ".." entries are
  // dropped.
  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  model_->setRootPath(QDir::rootPath());

  tree_ = new QTreeView(this);
  tree_->setObjectName("ShellTreeView1");
  tree_->setModel(model_);
  tree_->setHeaderHidden(true);
  // Column 0 holds the name; the model's other columns are hidden.
  for (int column = 1; column < model_->columnCount(); ++column) tree_->hideColumn(column);
  tree_->setRootIsDecorated(true);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Start at the user's home, as a desktop-rooted tree would show it first.
  SelectFolder(QDir::homePath());

  auto* ok = new QPushButton("&OK", this);
  ok->setObjectName("ButtonOk");
  ok->setDefault(true);
  auto* cancel = new QPushButton("&Cancel", this);
  cancel->setObjectName("Button2");
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tree_, 1);
  layout->addLayout(buttons);
}

void TForm2::SelectFolder(const QString& folder) {
  const QFileInfo info(folder);
  // An empty text or a path that is not an existing folder leaves the current selection as it is.
  if (folder.isEmpty() || !info.isDir()) return;
  const QModelIndex index = model_->index(info.absoluteFilePath());
  if (!index.isValid()) return;
  tree_->setCurrentIndex(index);
  tree_->scrollTo(index);
}

QString TForm2::SelectedFolder() const {
  const QModelIndex index = tree_->currentIndex();
  if (!index.isValid() || !model_->isDir(index)) return {};
  return model_->filePath(index);
}

}  // namespace pelmora

// The menu bar with its shortcuts, the View commands that bring a tab forward, help (the user
// manual in the browser; F1 opens the section of the focused part of the window) and About.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QTabWidget>

#include "app/help_location.h"
#include "app/left_column.h"
#include "app/main_window.h"
#include "platform/program_version.h"

namespace pelmora {

namespace {

QAction* AddItem(QMenu* menu, const char* name, const char* text, QKeySequence shortcut = {}) {
  QAction* action = menu->addAction(text);
  action->setObjectName(name);
  if (!shortcut.isEmpty()) action->setShortcut(shortcut);
  return action;
}

}  // namespace

void TForm1::BuildMenu() {
  QMenu* file = menuBar()->addMenu("&File");
  file->setObjectName("MenuFile");
  actionOpen1_ = AddItem(file, "ActionOpenImage1", "&Open Image 1", QKeySequence("Ctrl+O"));
  actionOpen2_ = AddItem(file, "ActionOpenImage2", "O&pen Image 2", QKeySequence("Ctrl+P"));
  // Shown but bound to no command.
  QAction* clear2 = AddItem(file, "ActionClearImage2", "Clear Image 2");
  clear2->setEnabled(false);
  actionSave_ = AddItem(file, "ActionSave", "&Save the best choice", QKeySequence("Ctrl+S"));
  actionSave_->setEnabled(false);
  file->addSeparator();
  QAction* exit = AddItem(file, "ActionExit", "E&xit");
  // The commands are the left column's, made before it: they are looked up when triggered.
  connect(actionOpen1_, &QAction::triggered, this, [this] { leftColumn_->Button1Click(); });
  connect(actionOpen2_, &QAction::triggered, this, [this] { leftColumn_->Button2Click(); });
  connect(actionSave_, &QAction::triggered, this, [this] { leftColumn_->ButtonSaveClick(); });
  connect(exit, &QAction::triggered, this, &QWidget::close);

  QMenu* operations = menuBar()->addMenu("&Operations");
  operations->setObjectName("MenuOperations");
  actionCompare_ = AddItem(operations, "ActionCompare", "&Compare", QKeySequence(Qt::Key_F5));
  actionAnalyze_ = AddItem(operations, "ActionAnalyze", "&Analyze", QKeySequence(Qt::Key_F9));
  connect(actionCompare_, &QAction::triggered, this,
          [this] { leftColumn_->ButtonCompareClick(); });
  connect(actionAnalyze_, &QAction::triggered, this,
          [this] { leftColumn_->ButtonAnalyzeClick(); });

  QMenu* view = menuBar()->addMenu("&View");
  view->setObjectName("MenuView");
  auto* pages = new QActionGroup(this);
  pages->setExclusive(true);
  const char* names[5] = {"ActionImages", "ActionAnalysis", "ActionConverters", "ActionBatch",
                          "ActionOptions"};
  const char* texts[5] = {"&Images", "&Analysis", "&Converters", "&Batch", "&Options"};
  for (int page = 0; page < 5; ++page) {
    viewActions_[page] = AddItem(view, names[page], texts[page]);
    viewActions_[page]->setCheckable(true);
    pages->addAction(viewActions_[page]);
    connect(viewActions_[page], &QAction::triggered, this,
            [this, page] { ActionImagesExecute(page); });
  }
  viewActions_[0]->setChecked(true);

  QMenu* help = menuBar()->addMenu("&Help");
  help->setObjectName("MenuHelp");
  QAction* contents = AddItem(help, "ActionHelp", "&Help (Ru)   F1");
  QAction* about = AddItem(help, "ActionAbout", "A&bout");
  connect(contents, &QAction::triggered, this, &TForm1::ActionHelpExecute);
  connect(about, &QAction::triggered, this, &TForm1::ButtonAboutClick);

  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
  f1->setObjectName("ShortcutHelp");
  connect(f1, &QShortcut::activated, this, [this] { ShowHelpFor(QApplication::focusWidget()); });
}

void TForm1::ActionImagesExecute(int page) {
  if (page < 0 || page >= 5) return;
  pageControl_->setCurrentIndex(page);
  viewActions_[page]->setChecked(true);
}

void TForm1::ActionHelpExecute() { dialogs_.OpenUrl(HelpUrl(0)); }

// The section of the tab that holds the focused control; the left column belongs with the
// Images section.
void TForm1::ShowHelpFor(QWidget* focused) {
  int context = 1;
  for (QWidget* widget = focused; widget; widget = widget->parentWidget()) {
    for (int page = 0; page < 5; ++page)
      if (widget == tabSheets_[page]) context = page + 2;
  }
  if (!focused && pageControl_) context = pageControl_->currentIndex() + 2;
  dialogs_.OpenUrl(HelpUrl(context));
}

void TForm1::ButtonAboutClick() {
  dialogs_.ShowMessage(this,
                       QString("Pelmora ") + kProgramVersion + "\n\n"
                       "Homepage: https://github.com/pelmora/pelmora\n\n"
                       "Pelmora developers. Questions and reports through the homepage's issue "
                       "tracker. Released 2026-12-13.");
}

}  // namespace pelmora

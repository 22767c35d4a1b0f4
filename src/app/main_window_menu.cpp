// The menu bar with its shortcuts, File > Recent files, the View commands that bring a tab
// forward, help (the user manual in a window of the program; F1 opens the section of the
// focused part of the window) and About.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QTabWidget>

#include "app/file_names.h"
#include "app/help_location.h"
#include "app/left_column.h"
#include "app/main_window.h"
#include "app/text_viewer.h"
#include "app/window_context.h"
#include "base/user_messages.h"
#include "platform/file_util.h"
#include "platform/program_version.h"

namespace pelmora {

namespace {

// Gives the item an object name so it can be found by name; an empty key sequence leaves the item
// without a shortcut rather than setting an empty one.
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
  recentFilesMenu_ = file->addMenu("&Recent files");
  recentFilesMenu_->setObjectName("MenuRecentFiles");
  // Recent files starts disabled; ShowRecentFiles enables it only once the list has files and no
  // long operation runs.
  recentFilesMenu_->setEnabled(false);
  // Shown but bound to no command.
  QAction* clear2 = AddItem(file, "ActionClearImage2", "Clear Image 2");
  clear2->setEnabled(false);
  actionSave_ = AddItem(file, "ActionSave", "&Save the best choice", QKeySequence("Ctrl+S"));
  actionSave_->setEnabled(false);
  file->addSeparator();
  QAction* exit = AddItem(file, "ActionExit", "E&xit", QKeySequence("Ctrl+Q"));
  // The commands are the left column's, made before it: they are looked up when triggered.
  connect(actionOpen1_, &QAction::triggered, this, [this] { leftColumn_->Button1Click(); });
  connect(actionOpen2_, &QAction::triggered, this, [this] { leftColumn_->Button2Click(); });
  connect(actionSave_, &QAction::triggered, this, [this] { leftColumn_->ButtonSaveClick(); });
  // Exit goes through QWidget::close, so closeEvent runs just as it does for the window's own
  // close button.
  connect(exit, &QAction::triggered, this, &QWidget::close);

  QMenu* operations = menuBar()->addMenu("&Operations");
  operations->setObjectName("MenuOperations");
  actionCompare_ = AddItem(operations, "ActionCompare", "&Compare", QKeySequence(Qt::Key_F5));
  actionAnalyze_ = AddItem(operations, "ActionAnalyze", "&Analyze", QKeySequence(Qt::Key_F9));
  connect(actionCompare_, &QAction::triggered, this, [this] { leftColumn_->ButtonCompareClick(); });
  connect(actionAnalyze_, &QAction::triggered, this, [this] { leftColumn_->ButtonAnalyzeClick(); });

  QMenu* view = menuBar()->addMenu("&View");
  view->setObjectName("MenuView");
  // The exclusive group keeps one View item checked at a time, mirroring the single tab that is
  // shown.
  auto* pages = new QActionGroup(this);
  pages->setExclusive(true);
  const char* names[5] = {"ActionImages", "ActionAnalysis", "ActionConverters", "ActionBatch",
                          "ActionOptions"};
  const char* texts[5] = {"&Images", "&Analysis", "&Converters", "&Batch", "&Options"};
  // The loop index is also the tab index: 0 Images, 1 Analysis, 2 Converters, 3 Batch, 4 Options,
  // so each item brings forward the tab with its own number.
  for (int page = 0; page < 5; ++page) {
    viewActions_[page] = AddItem(view, names[page], texts[page]);
    viewActions_[page]->setCheckable(true);
    pages->addAction(viewActions_[page]);
    connect(viewActions_[page], &QAction::triggered, this,
            [this, page] { ActionImagesExecute(page); });
  }
  // Images starts checked, matching tab 0, which the tab widget shows first.
  viewActions_[0]->setChecked(true);

  QMenu* help = menuBar()->addMenu("&Help");
  help->setObjectName("MenuHelp");
  // F1 is the shortcut of the focused part's section (below); the item shows it.
  QAction* contents = AddItem(help, "ActionHelp", "&Help\tF1");
  QAction* about = AddItem(help, "ActionAbout", "A&bout");
  connect(contents, &QAction::triggered, this, &TForm1::ActionHelpExecute);
  connect(about, &QAction::triggered, this, &TForm1::ButtonAboutClick);

  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
  f1->setObjectName("ShortcutHelp");
  // The focused widget is taken when F1 is pressed; with nothing focused, ShowHelpFor falls back
  // to the tab that is shown.
  connect(f1, &QShortcut::activated, this, [this] { ShowHelpFor(QApplication::focusWidget()); });
}

void TForm1::ActionImagesExecute(int page) {
  // Out-of-range pages are ignored; checking the action as well keeps the View group in step when
  // this is called other than from the menu.
  if (page < 0 || page >= 5) return;
  pageControl_->setCurrentIndex(page);
  viewActions_[page]->setChecked(true);
}

// The last files opened, newest first; a file chosen there opens as Image 1.
void TForm1::ShowRecentFiles() {
  // The submenu is rebuilt from nothing each time, so no item of an earlier list is left behind.
  recentFilesMenu_->clear();
  const QStringList& files = context_->RecentFiles();
  for (int i = 0; i < files.size(); ++i) {
    const QString& path = files[i];
    // Numbered from 1 with an ampersand, so the digit is the accelerator: the third file reads "&3
    // path" and Alt+3 picks it. The tooltip keeps the path as stored, unconverted.
    QAction* item = recentFilesMenu_->addAction(
        QString("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(path)));
    item->setObjectName(QString("ActionRecentFile%1").arg(i + 1));
    item->setToolTip(path);
    // The path is captured by value, so the item still opens its own file after the list it came
    // from changes.
    connect(item, &QAction::triggered, this, [this, path] { OpenRecentFile(path); });
  }
  recentFilesMenu_->addSeparator();
  QAction* clear = recentFilesMenu_->addAction("&Clear list");
  clear->setObjectName("ActionClearRecentFiles");
  connect(clear, &QAction::triggered, this, [this] { context_->SetRecentFiles({}); });
  // Enabled only with at least one file and while the context reports no long operation.
  recentFilesMenu_->setEnabled(!files.isEmpty() && !context_->Busy());
}

void TForm1::OpenRecentFile(const QString& path) {
  // A file that no longer exists is reported and dropped from the list, and nothing is opened.
  if (!QFileInfo::exists(path)) {
    dialogs_.ShowMessage(this, QString::fromStdString(FileNotExistsMessage(ToFileSystem(path))));
    context_->ForgetFile(path);
    return;
  }
  context_->OpenImage(1, path, true);
}

void TForm1::ActionHelpExecute() { ShowManual(0); }

void TForm1::ShowManual(int context) {
  // The viewer is made on first use as a child of the window and kept, so later requests reuse the
  // same window.
  if (!help_) {
    help_ = new TextViewer(this);
    help_->setObjectName("HelpWindow");
    help_->setWindowTitle("Pelmora Help");
  }
  // Context 0 is the manual's start (the Help item), 1 the Images section with the left column,
  // and 2 to 6 the five tabs in order.
  help_->ShowManual(HelpUrl(context));
}

// The section of the tab that holds the focused control; the left column belongs with the
// Images section.
void TForm1::ShowHelpFor(QWidget* focused) {
  // Starts at 1 so that focus outside every tab sheet, as in the left column, gives the Images
  // section. Walking up from the focused control: a control on the Batch tab finds tabSheets_[3]
  // among its ancestors, so context becomes 5.
  int context = 1;
  for (QWidget* widget = focused; widget; widget = widget->parentWidget()) {
    for (int page = 0; page < 5; ++page)
      if (widget == tabSheets_[page]) context = page + 2;
  }
  // With no focused widget the shown tab decides: Options shown (index 4) gives 6.
  if (!focused && pageControl_) context = pageControl_->currentIndex() + 2;
  ShowManual(context);
}

// Shows the program's name and version with the homepage text in a message through the dialogs
// object.
void TForm1::ButtonAboutClick() {
  dialogs_.ShowMessage(this,
                       QString("Pelmora ") + kProgramVersion +
                           "\n\n"
                           "Homepage: https://github.com/pelmora/pelmora\n\n"
                           "Pelmora developers. Questions and reports through the homepage's issue "
                           "tracker. Released 2026-12-13.");
}

}  // namespace pelmora

// pelmora: the desktop program. An image path as the first argument is opened as Image 1 (and
// analysed when the option says so) once the window is up.
#include <QApplication>

#include "app/main_window.h"
#include "app/user_dialogs.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Pelmora");
  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  pelmora::QtUserDialogs dialogs;
  pelmora::TForm1 window(dialogs, arguments);
  window.show();
  return QApplication::exec();
}

// pelmora: the desktop program. An image path as the first argument is opened as Image 1 (and
// analysed when the option says so) once the window is up.
#include <QApplication>

#include <cstdio>
#include <cstring>

#include "app/main_window.h"
#include "app/user_dialogs.h"
#include "platform/program_folder.h"
#include "platform/program_version.h"

namespace {

// Answered before Qt starts, so that they work without a display (the manual page is made from
// them at build time).
bool AnswerInformationOption(const char* option) {
  if (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0) {
    std::fputs(
        "Usage: pelmora [IMAGE]\n"
        "The desktop program: compare two images, or analyse one to find its smallest encoding\n"
        "that keeps the similarity you ask for.\n\n"
        "  IMAGE       opened as Image 1 once the window is up, and analysed at once when\n"
        "              \"Analyze image after opening in command line mode\" is checked\n"
        "  -h, --help  show this text\n"
        "  --version   show the version and the folders in use\n\n"
        "Qt's own options (-platform, -style, ...) are accepted as well. pelmora-cli does the\n"
        "same work without a window.\n",
        stdout);
    return true;
  }
  if (std::strcmp(option, "--version") == 0) {
    std::printf("pelmora %s\n%s", pelmora::kProgramVersion,
                pelmora::ProgramFoldersText(pelmora::ProgramFoldersInUse()).c_str());
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 2 && AnswerInformationOption(argv[1])) return 0;
  QApplication app(argc, argv);
  QApplication::setApplicationName("Pelmora");
  // Lets the desktop match the window with pelmora.desktop and its icon.
  QGuiApplication::setDesktopFileName("pelmora");
  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  pelmora::QtUserDialogs dialogs;
  pelmora::TForm1 window(dialogs, arguments);
  window.show();
  return QApplication::exec();
}

#include "app/window_host.h"

#include <QCoreApplication>

#include "app/main_window.h"

namespace pelmora {

void WindowHost::ProcessEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

bool WindowHost::StillRunning() { return window_.StillRunning(); }

void WindowHost::ShowMessage(const std::string& text) {
  window_.Dialogs().ShowMessage(&window_, QString::fromStdString(text));
}

std::string WindowHost::Title() { return window_.windowTitle().toStdString(); }

void WindowHost::SetTitle(const std::string& title) {
  window_.setWindowTitle(QString::fromStdString(title));
}

bool WindowHost::AskYesNo(const std::string& question) {
  return window_.Dialogs().AskYesNo(&window_, QString::fromStdString(question));
}

void WindowHost::Notify(HostEvent event, int index) { window_.HostNotify(event, index); }

}  // namespace pelmora

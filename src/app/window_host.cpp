/*
 * Forwards each host call to the main window. Events are pumped by Qt, messages and questions go
 * through the window's UserDialogs, and RunWork runs its work on a QThread while a local event
 * loop keeps handling the window's events.
 */
#include "app/window_host.h"

#include <memory>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include "app/main_window.h"

namespace pelmora {

void WindowHost::ProcessEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

bool WindowHost::StillRunning() { return window_.StillRunning(); }

void WindowHost::ShowMessage(const std::string& text) {
  window_.Dialogs().ShowMessage(&window_, QString::fromStdString(text));
}

std::string WindowHost::Title() { return window_.windowTitle().toStdString(); }

void WindowHost::SetTitle(const std::string& title) {
  const QString text = QString::fromStdString(title);
  // The same text goes to the window's progress display.
  window_.setWindowTitle(text);
  window_.ShowTitleProgress(text);
}

void WindowHost::Progress(int done, int total) { window_.ShowProgressCount(done, total); }

bool WindowHost::AskYesNo(const std::string& question) {
  return window_.Dialogs().AskYesNo(&window_, QString::fromStdString(question));
}

void WindowHost::Notify(HostEvent event, int index) { window_.HostNotify(event, index); }

void WindowHost::RunWork(const std::function<void()>& work) {
  QEventLoop loop;
  // The loop quits when the thread finishes; wait then joins the thread before the unique_ptr
  // deletes the QThread, which must not be destroyed while it is running.
  const std::unique_ptr<QThread> worker(QThread::create(work));
  // Queued: should the work end before the loop runs, the loop still sees the end first thing.
  QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit,
                   Qt::QueuedConnection);
  worker->start();
  loop.exec();
  worker->wait();
}

}  // namespace pelmora

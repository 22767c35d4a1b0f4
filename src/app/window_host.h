// WindowHost: the core's host when the main window drives it. Events are pumped through Qt's
// event loop, messages and questions go through the window's dialogs, the window title is the
// progress line (and the count goes to the status bar's progress bar), and notifications make the
// window redraw what changed.
#pragma once

#include "base/analysis_host.h"

namespace pelmora {

class TForm1;

class WindowHost final : public AnalysisHost {
 public:
  explicit WindowHost(TForm1& window) : window_(window) {}

  void ProcessEvents() override;
  // A long operation winds down once the window is asked to close (TForm1::StillRunning).
  bool StillRunning() override;
  void ShowMessage(const std::string& text) override;
  std::string Title() override;
  void SetTitle(const std::string& title) override;
  void Progress(int done, int total) override;
  bool AskYesNo(const std::string& question) override;
  void Notify(HostEvent event, int index) override;
  // On a worker thread, while this thread goes on handling the window's events.
  void RunWork(const std::function<void()>& work) override;

 private:
  TForm1& window_;
};

}  // namespace pelmora

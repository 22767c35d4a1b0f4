// AnalysisHost: how the core talks to whoever drives it (the window, the command line, tests).
// Long operations call ProcessEvents between steps and check StillRunning; messages, the
// progress title and Yes/No questions go through here instead of dialogs.
#pragma once

#include <string>

namespace pelmora {

class AnalysisHost {
 public:
  virtual ~AnalysisHost() = default;
  // Handle pending user-interface events (the window pumps its event queue).
  virtual void ProcessEvents() {}
  // False once the user asked the running operation to stop.
  virtual bool StillRunning() { return true; }
  // An information message box with a fixed text.
  virtual void ShowMessage(const std::string& text) {}
  // The window title, used as a progress line.
  virtual std::string Title() { return title_; }
  virtual void SetTitle(const std::string& title) { title_ = title; }
  // A Yes/No confirmation; true means Yes.
  virtual bool AskYesNo(const std::string& question) { return false; }

 protected:
  std::string title_;
};

}  // namespace pelmora

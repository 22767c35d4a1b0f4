// AnalysisHost: how the core talks to whoever drives it (the window, the command line, tests).
// Long operations call ProcessEvents between steps and check StillRunning; messages, the
// progress title and count, and Yes/No questions go through here instead of dialogs. Notify
// tells the host which part of the engine's state changed, so that a window can redraw it from
// the engine.
#pragma once

#include <functional>
#include <string>

namespace pelmora {

enum class HostEvent {
  Image1Changed,     // Image 1 or its information row ("1") changed
  Image1Loaded,      // LoadImage1 read a file (a singular view showing Image 2 shows both)
  Image2Changed,     // Image 2 or its information row ("2") changed
  Image2Loaded,      // LoadImage2 read a file (a singular view showing Image 1 shows both)
  GraphCleared,      // every point removed and the zoom undone
  GraphChanged,      // points, series, titles or mark visibility changed
  DisplayChanged,    // best choice, similarity boxes, size line, Save, error label, captions
  OptionsChanged,    // an invalid option text was replaced by its fixed value
  ShowImagesPage,    // bring the "Images" tab forward
  ShowAnalysisPage,  // bring the "Analysis" tab forward
  BatchListChanged,  // the batch list was rebuilt or a row got its result cells
  BatchCountersChanged,
};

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
  // How far the running operation is: `done` of `total` candidates finished (an analysis) or
  // files finished (a batch). Reported when a count changes; the title says the same in words.
  virtual void Progress(int done, int total) {}
  // False for a host that never shows the images, their information rows or the converter
  // outputs (the command line). Work done only to show them is then left out: the rows' colour
  // count (the one cell that walks every pixel), the pictures a parallel batch would keep for its
  // session to show, the converter outputs a parallel analysis would keep for Image 2.
  virtual bool ShowsImages() { return true; }
  // A Yes/No confirmation; true means Yes.
  virtual bool AskYesNo(const std::string& question) { return false; }
  // Something the host shows changed; `index` names the graph series or the batch row when the
  // event concerns one (-1 otherwise).
  virtual void Notify(HostEvent event, int index = -1) {}
  // Runs one long step of computation (reading an image file, resampling) and returns when it
  // is done. `work` touches only what its caller gave it and never calls the host: a window
  // runs it on a worker thread and goes on handling its events meanwhile.
  virtual void RunWork(const std::function<void()>& work) { work(); }

 protected:
  std::string title_;
};

}  // namespace pelmora

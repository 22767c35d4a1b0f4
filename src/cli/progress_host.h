// The host of analyze and batch: messages and questions go to standard error (questions get a
// fixed answer, no dialog can be shown), and on a terminal the progress title, and for a batch
// a progress bar, are drawn on one line of standard error.
#pragma once

#include <cstddef>
#include <string>

#include "base/analysis_host.h"

namespace pelmora::cli {

class ProgressHost : public AnalysisHost {
 public:
  // `title` is the title a run starts from (progress phrases follow it).
  ProgressHost(std::string title, bool answerYes);
  ~ProgressHost() override { Finish(); }

  void ShowMessage(const std::string& text) override;
  bool AskYesNo(const std::string& question) override;
  void SetTitle(const std::string& title) override;
  // analyze and batch show no picture and no information row.
  bool ShowsImages() override { return false; }

  // The batch's position: a bar and the file name in front of the title.
  void SetBatchPosition(size_t done, size_t total, const std::string& fileName);
  // Clears the progress line.
  void Finish();

 private:
  void Draw();

  bool terminal_;
  bool answerYes_;
  std::string base_;
  std::string prefix_;
  size_t shown_ = 0;
};

}  // namespace pelmora::cli

// The host of the command line: messages go to standard error, the progress title nowhere,
// and Yes/No questions get a fixed answer chosen by the command (no dialog can be shown).
#pragma once

#include <string>

#include "base/analysis_host.h"

namespace pelmora::cli {

class CliHost : public AnalysisHost {
 public:
  explicit CliHost(bool answerYes = false) : answerYes_(answerYes) {}
  void ShowMessage(const std::string& text) override;
  bool AskYesNo(const std::string& question) override;
  // The commands show no picture and no information row (`info` makes its own).
  bool ShowsImages() override { return false; }

 private:
  bool answerYes_;
};

}  // namespace pelmora::cli

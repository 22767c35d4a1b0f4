/*
 * Writes messages to standard error and answers every question with the fixed answer, echoed after
 * the question.
 */
#include "cli/cli_host.h"

#include <iostream>

namespace pelmora::cli {

void CliHost::ShowMessage(const std::string& text) { std::cerr << text << '\n'; }

bool CliHost::AskYesNo(const std::string& question) {
  std::cerr << question << (answerYes_ ? " Yes\n" : " No\n");
  return answerYes_;
}

}  // namespace pelmora::cli

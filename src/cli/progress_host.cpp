/*
 * Keeps analyze and batch progress on one stderr line that is redrawn in place with carriage
 * returns, while messages and fixed answers get their own lines. Each message or question first
 * clears the line with Finish and then redraws it, so text never mixes with the bar. The shown_
 * field holds the width last drawn, and both clearing and overwriting a shorter line rely on it.
 */
#include "cli/progress_host.h"

#include <unistd.h>

#include <iostream>

namespace pelmora::cli {

ProgressHost::ProgressHost(std::string title, bool answerYes)
    : terminal_(::isatty(STDERR_FILENO) == 1), answerYes_(answerYes), base_(std::move(title)) {
  title_ = base_;
}

void ProgressHost::Finish() {
  if (terminal_ && shown_ > 0) std::cerr << '\r' << std::string(shown_, ' ') << '\r' << std::flush;
  shown_ = 0;
}

void ProgressHost::ShowMessage(const std::string& text) {
  Finish();
  std::cerr << text << '\n';
  Draw();
}

bool ProgressHost::AskYesNo(const std::string& question) {
  Finish();
  std::cerr << question << (answerYes_ ? " Yes\n" : " No\n");
  Draw();
  return answerYes_;
}

void ProgressHost::SetTitle(const std::string& title) {
  title_ = title;
  Draw();
}

void ProgressHost::SetBatchPosition(size_t done, size_t total, const std::string& fileName) {
  constexpr size_t kWidth = 24;
  // The bar has 24 cells: 5 done of 20 fills 6, and a total of 0 fills all 24.
  const size_t filled = total == 0 ? kWidth : done * kWidth / total;
  prefix_ = "[" + std::string(filled, '#') + std::string(kWidth - filled, ' ') + "] " +
            std::to_string(done) + "/" + std::to_string(total) + " " + fileName;
  Draw();
}

void ProgressHost::Draw() {
  if (!terminal_) return;
  // The phrase after the start title ("pelmora-cli: analyzing int JPG 44...").
  std::string phrase = title_.rfind(base_, 0) == 0 ? title_.substr(base_.size()) : title_;
  if (phrase.rfind(": ", 0) == 0) phrase.erase(0, 2);
  std::string line = prefix_.empty() ? phrase : prefix_ + (phrase.empty() ? "" : "  " + phrase);
  if (line.size() > 100) line.resize(100);
  std::cerr << '\r' << line;
  // A shorter line is padded with spaces over the leftover characters, then redrawn to leave the
  // cursor at its end.
  if (line.size() < shown_) std::cerr << std::string(shown_ - line.size(), ' ') << '\r' << line;
  std::cerr << std::flush;
  shown_ = line.size();
}

}  // namespace pelmora::cli

// Test doubles shared by the settings, converter and batch tests: a host that records what it
// is told and answers questions from a script, and a program folder of the test's own.
#pragma once

#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "base/analysis_host.h"
#include "support/test_support.h"

namespace pelmora::test {

class RecordingHost : public AnalysisHost {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  bool AskYesNo(const std::string& question) override {
    questions.push_back(question);
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void ProcessEvents() override { ++events; }
  bool StillRunning() override { return stopAfterEvents < 0 || events < stopAfterEvents; }

  std::vector<std::string> messages;
  std::vector<std::string> questions;
  std::deque<bool> answers;
  int events = 0;
  int stopAfterEvents = -1;  // StillRunning() turns false once this many events were pumped
};

// Sets an environment variable for the life of the object and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A fresh program folder ($PELMORA_HOME) for one test.
class ProgramHome {
 public:
  ProgramHome() : env_("PELMORA_HOME", dir_.path().string()) {}
  const TempDir& dir() const { return dir_; }
  std::string File(const std::string& name) const { return dir_.File(name); }

 private:
  TempDir dir_;
  ScopedEnv env_;
};

}  // namespace pelmora::test

// pelmora-cli ends what it started: a signal during a converter run kills the converter with
// everything it started and removes the work folder before the program exits with 128 + the
// signal; descendants that left the converter's process group do not outlive its run.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "analysis/analysis_fixtures.h"
#include "platform/process_runner.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Running, as opposed to gone or a zombie that whoever inherited it has not reaped yet.
bool Alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

class Interruption : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = test::WriteBmp(dir_.File("blocks.bmp"), test::Picture(64, 48, 24, test::Blocks));
  }
  void TearDown() override {
    for (const char* name : {"converter.pid", "child.pid", "orphan.pid"})
      if (const pid_t pid = Pid(name); pid > 0 && Alive(pid)) ::kill(pid, SIGKILL);
  }
  // A converter (template "<InputFile> <OutputFile>", BMP) with this shell body.
  void Register(const std::string& body, int timeoutSeconds = 10) {
    const std::string script = test::Script(dir_, "conv", body);
    std::ofstream(home_.File("Pelmora.ini"))
        << "[Options]\nConverterTimeout=" << timeoutSeconds << "\n[Converters]\nConvertersCount=1\n"
        << "Name1=Conv\nExtension1=bmp\nFileName1=" << script
        << "\nParameters1=<InputFile> <OutputFile>\nChecked1=1\n";
  }
  std::vector<std::string> Arguments() const {
    // A reduction, so that the work folder holds the resized copy the converter reads.
    return {PELMORA_CLI_PATH, "analyze",  image_,       "--no-jpeg",
            "--no-gif",       "--no-png", "--max-size", "32x24"};
  }
  pid_t Pid(const std::string& name) const {
    std::ifstream in(dir_.File(name));
    pid_t pid = -1;
    in >> pid;
    return pid;
  }
  std::vector<std::string> TmpImgEntries() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(home_.File("TmpImg"), ec))
      names.push_back(entry.path().filename());
    return names;
  }
  std::string Marker(const std::string& name) const { return test::ShellQuote(dir_.File(name)); }

  test::ProgramHome home_;
  test::TempDir dir_;
  std::string image_;
};

TEST_F(Interruption, ASignalEndsTheConverterAndEverythingItStarted) {
  // The converter starts a child in its group and one that leaves it, then waits for both.
  Register("echo $$ > " + Marker("converter.pid") + "\nsetsid sleep 60 &\necho $! > " +
           Marker("orphan.pid") + "\nsleep 60 &\necho $! > " + Marker("child.pid") + "\ntouch " +
           Marker("ready") + "\nwait");
  struct Case {
    int signal;
    int status;
  };
  for (const Case c : {Case{SIGINT, 130}, Case{SIGTERM, 143}, Case{SIGHUP, 129}}) {
    SCOPED_TRACE(c.signal);
    fs::remove(dir_.File("ready"));
    ChildProcess cli;
    ASSERT_EQ(cli.Start(Arguments()), 0);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(dir_.File("ready")); }, 20s));
    ASSERT_EQ(::kill(cli.Id(), c.signal), 0);
    ASSERT_EQ(WaitForProcess(cli, 20s), WaitOutcome::Exited);
    EXPECT_EQ(cli.ExitCode(), c.status);
    for (const char* name : {"converter.pid", "child.pid", "orphan.pid"}) {
      // Whatever was handed on to an ancestor is ended at once; give a zombie time to be seen.
      EXPECT_TRUE(WaitFor([&] { return !Alive(Pid(name)); }, 2s)) << name;
    }
    EXPECT_TRUE(TmpImgEntries().empty()) << TmpImgEntries().front();
  }
}

TEST_F(Interruption, DescendantsThatLeftTheGroupDoNotOutliveTheRun) {
  struct Case {
    const char* what;
    std::string body;
    int timeout;
  };
  const std::string leave = "setsid sleep 60 &\necho $! > " + Marker("orphan.pid") + "\n";
  const Case cases[] = {
      {"finished", leave + "cp \"$1\" \"$2\"", 10},
      {"timed out", leave + "exec sleep 60", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_.File("orphan.pid"));
    Register(c.body, c.timeout);
    ChildProcess cli;
    ASSERT_EQ(cli.Start(Arguments()), 0);
    ASSERT_EQ(WaitForProcess(cli, 30s), WaitOutcome::Exited);
    EXPECT_EQ(cli.ExitCode(), 0);
    const pid_t orphan = Pid("orphan.pid");
    ASSERT_GT(orphan, 0);
    EXPECT_TRUE(WaitFor([&] { return !Alive(orphan); }, 2s));
    EXPECT_TRUE(TmpImgEntries().empty());
  }
}

}  // namespace
}  // namespace pelmora

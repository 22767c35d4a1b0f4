// Running converters: scripted fakes for every way a converter can fail, hostile file names
// that must reach the program as one argument each and run nothing, and the real converters of
// the default set on a real image.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "converters/converter_list.h"
#include "converters/converter_runner.h"
#include "imaging/image.h"
#include "platform/file_util.h"
#include "platform/program_folder.h"
#include "support/recording_host.h"
#include "support/test_support.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Writes the body after a /bin/sh line and sets mode 0755, so the converter runner can start the
// script directly by its path, which is returned.
std::string Script(const test::TempDir& dir, const std::string& name, const std::string& body) {
  const std::string path = dir.File(name);
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  ::chmod(path.c_str(), 0755);
  return path;
}

// Builds a converter named "Fake" with extension jpg; with the default parameters the input and
// output paths reach the script as $1 and $2.
TConverterInfo Converter(const std::string& exe,
                         const std::string& params = "<InputFile> <OutputFile>") {
  TConverterInfo c;
  c.Name = "Fake";
  c.Extension = "jpg";
  c.FileName = exe;
  c.Parameters = params;
  return c;
}

// The NUL-separated words a fake converter recorded.
std::vector<std::string> RecordedArgs(const std::string& path) {
  // Splits at each NUL; a piece after the last NUL is dropped. A missing file reads as "" and
  // gives no words. Example: "a\0-o\0b\0" gives {"a", "-o", "b"}.
  std::vector<std::string> args;
  const std::string data = ReadWholeFile(path).value_or("");
  size_t start = 0;
  for (size_t i = 0; i < data.size(); ++i)
    if (data[i] == '\0') {
      args.push_back(data.substr(start, i - start));
      start = i + 1;
    }
  return args;
}

// Whether a process is gone (or a zombie nobody has reaped yet: it runs nothing).
bool ProcessGone(pid_t pid) {
  // Polls up to 200 times, 10 ms apart (about two seconds), before deciding the process is still
  // running.
  for (int i = 0; i < 200; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    // No line to read means the /proc entry is gone, so the process has been reaped.
    if (!std::getline(stat, text)) return true;
    // The command name sits in parentheses and may itself hold ')' or spaces, so the state letter
    // is found two characters after the last ')', past the space that follows it.
    const size_t close = text.rfind(')');
    if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z')
      return true;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return false;
}

// Switches the working directory for its own lifetime and restores the previous one on
// destruction, even when an assertion returns early.
class ScopedCwd {
 public:
  explicit ScopedCwd(const fs::path& to) : old_(fs::current_path()) { fs::current_path(to); }
  ~ScopedCwd() { fs::current_path(old_); }

 private:
  fs::path old_;
};

TEST(ConverterRunner, HostileFileNamesAreOneArgumentEachAndRunNothing) {
  test::TempDir dir;
  ScopedCwd cwd(dir.path());  // anything a shell would run lands here
  const std::string args = dir.File("args");
  // The script writes each argument followed by a NUL into the args file, then copies $1 to $3.
  // With the "-o" parameters, those are the input and the output.
  const std::string exe =
      Script(dir, "record", "printf '%s\\0' \"$@\" > '" + args + "'\ncp -- \"$1\" \"$3\"");
  // The first four names would run "touch pwnedN" if any shell read them. The rest carry quotes,
  // shell operators, a leading dash, a glob and outer spaces, each of which must reach the program
  // unchanged.
  const std::string names[] = {
      "a\";touch pwned1;\".bmp",
      "$(touch pwned2).bmp",
      "`touch pwned3`.bmp",
      "x\ntouch pwned4\n.bmp",
      "it's a 'quoted' \"name\".bmp",
      "semi;colon & amp | pipe > gt.bmp",
      "-rf.bmp",
      "*.bmp",
      " leading and trailing .bmp",
  };
  int n = 0;
  for (const std::string& name : names) {
    const std::string input = dir.File(name);
    std::ofstream(input) << "pixels " << n;
    // The output name is hostile too, and the counter makes each output distinct. For n = 0 it is
    // "out 0 $(touch pwned5);.jpg".
    const std::string output = dir.File("out " + std::to_string(n++) + " $(touch pwned5);.jpg");
    // Both templates must give exactly three arguments. Quotes written around a placeholder are
    // taken as command-line quoting and are not passed on as characters.
    for (const char* params :
         {"<InputFile> -o <OutputFile>", "\"<InputFile>\" -o '<OutputFile>'"}) {
      // The output is removed first, so outputReady reflects only this run and not one made by the
      // other template.
      RemoveFile(output);
      const ConverterResult r =
          RunConverter(Converter(exe, params), input, output, 50, milliseconds(20000), nullptr);
      ASSERT_EQ(r.status, ConverterRunStatus::Finished) << name;
      EXPECT_EQ(r.exitCode, 0) << name;
      EXPECT_TRUE(r.outputReady) << name;
      // The exact word list shows that no name was split, globbed or re-quoted on its way to the
      // program.
      EXPECT_EQ(RecordedArgs(args), (std::vector<std::string>{input, "-o", output})) << name;
      EXPECT_EQ(ReadWholeFile(output), ReadWholeFile(input)) << name;
    }
  }
  // The working directory is the temp folder, so any name starting with "pwned" there means some
  // name was run as a command.
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().rfind("pwned", 0), std::string::npos)
        << entry.path();
}

TEST(ConverterRunner, FailuresAreResults) {
  test::TempDir dir;
  const std::string input = dir.File("in.bmp");
  std::ofstream(input) << "x";
  const std::string output = dir.File("out.jpg");
  const std::string notExecutable = dir.File("plain");
  std::ofstream(notExecutable) << "#!/bin/sh\n";
  struct Case {
    const char* what;
    std::string exe;
    std::string params;
    ConverterRunStatus status;
    bool outputReady;
    int exitCode;
    std::string prefix;
    std::string detail;
  };
  // Status Finished covers every process that ran to its end, whatever its exit code. exitCode is
  // -1 when there is none, after a signal or a failed start. A non-zero exit still counts the
  // output as ready if the file is there.
  const Case cases[] = {
      {"non-zero exit, no output", Script(dir, "fail", "exit 3"), "<InputFile> <OutputFile>",
       ConverterRunStatus::Finished, false, 3, "", ""},
      {"non-zero exit with output", Script(dir, "warn", "cp \"$1\" \"$2\"; exit 2"),
       "<InputFile> <OutputFile>", ConverterRunStatus::Finished, true, 2, "", ""},
      {"garbage output", Script(dir, "garbage", "echo garbage > \"$2\""),
       "<InputFile> <OutputFile>", ConverterRunStatus::Finished, true, 0, "", ""},
      {"reads standard input", Script(dir, "stdin", "cat > \"$2\""), "<InputFile> <OutputFile>",
       ConverterRunStatus::Finished, true, 0, "", ""},
      {"killed by a signal", Script(dir, "crash", "kill -9 $$"), "<InputFile> <OutputFile>",
       ConverterRunStatus::Finished, false, -1, "", ""},
      {"missing path", dir.File("no-such-converter"), "<InputFile> <OutputFile>",
       ConverterRunStatus::StartFailed, false, -1, "Start error: ", "No such file or directory"},
      {"bare name not on PATH", "pelmora-no-such-converter", "<InputFile> <OutputFile>",
       ConverterRunStatus::StartFailed, false, -1, "Start error: ", "No such file or directory"},
      {"not executable", notExecutable, "<InputFile> <OutputFile>", ConverterRunStatus::StartFailed,
       false, -1, "Start error: ", "Permission denied"},
      {"unterminated quote", Script(dir, "ok", "exit 0"), "\"<InputFile> <OutputFile>",
       ConverterRunStatus::CommandError, false, -1,
       "Start error: ", "unterminated quote in the command line"},
  };
  for (const Case& c : cases) {
    RemoveFile(output);
    test::RecordingHost host;
    const ConverterResult r =
        RunConverter(Converter(c.exe, c.params), input, output, 40, milliseconds(20000), &host);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.outputReady, c.outputReady) << c.what;
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
    EXPECT_EQ(r.ErrorPrefix(), c.prefix) << c.what;
    EXPECT_EQ(r.detail, c.detail) << c.what;
    // No failure goes through the host as a message; each is reported only in the returned result.
    EXPECT_TRUE(host.messages.empty()) << c.what;
  }
  // Garbage does not read as an image: the reading step turns that into "Open error: ".
  RemoveFile(output);
  // The garbage script writes the text "garbage" to the output. The image loader must reject it
  // and leave the image empty.
  RunConverter(Converter(dir.File("garbage")), input, output, 40, milliseconds(20000), nullptr);
  TpelImage image;
  EXPECT_NE(image.LoadFromFile(output), ecNone);
  EXPECT_TRUE(image.IsEmpty());
}

// In these four cases the quality is appended only when the two numbers differ (44 vs 40, 52 vs
// 40), and an empty prefix becomes "R/W error: ".
TEST(ConverterRunner, ErrorTexts) {
  TConverterInfo conv = Converter("x");
  conv.Name = "Conv";
  EXPECT_EQ(ConverterErrorText("Timeout: ", conv, 44, 40), "Timeout: Conv jpg 44");
  EXPECT_EQ(ConverterErrorText("Start error: ", conv, 40, 40), "Start error: Conv jpg");
  EXPECT_EQ(ConverterErrorText("", conv, 52, 40), "R/W error: Conv jpg 52");
  EXPECT_EQ(ConverterErrorText("Open error: ", conv, 40, 40), "Open error: Conv jpg");
}

// The script would create the marker if it ran. A missing input yields InputMissing, reported with
// the "Timeout: " prefix and a single host message.
TEST(ConverterRunner, MissingInputStartsNothing) {
  test::TempDir dir;
  const std::string marker = dir.File("ran");
  const std::string exe = Script(dir, "touch", "touch '" + marker + "'");
  test::RecordingHost host;
  const ConverterResult r = RunConverter(Converter(exe), dir.File("gone.bmp"), dir.File("o.jpg"),
                                         40, milliseconds(20000), &host);
  EXPECT_EQ(r.status, ConverterRunStatus::InputMissing);
  EXPECT_EQ(r.ErrorPrefix(), "Timeout: ");
  EXPECT_EQ(host.messages,
            (std::vector<std::string>{"The file \"" + dir.File("gone.bmp") + "\" is not exists!"}));
  EXPECT_FALSE(FileExists(marker));
}

TEST(ConverterRunner, TimeLimitKillsTheConverterAndWhatItStarted) {
  test::TempDir dir;
  const std::string input = dir.File("in.bmp");
  std::ofstream(input) << "x";
  const std::string pidFile = dir.File("pid");
  // Never writes its output; leaves a grandchild that must not survive either.
  const std::string exe = Script(dir, "hang", "sleep 60 &\necho $! > '" + pidFile + "'\nwait");
  test::RecordingHost host;
  const auto start = std::chrono::steady_clock::now();
  const ConverterResult r =
      RunConverter(Converter(exe), input, dir.File("o.jpg"), 40, milliseconds(400), &host);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.status, ConverterRunStatus::TimedOut);
  EXPECT_EQ(r.ErrorPrefix(), "Timeout: ");
  EXPECT_GE(elapsed, milliseconds(400));
  EXPECT_LT(elapsed, std::chrono::seconds(30));  // far below the sleep: it was not waited for
  EXPECT_GT(host.events, 0);                     // the host's events ran while waiting
  std::ifstream pidIn(pidFile);
  pid_t grandchild = 0;
  ASSERT_TRUE(pidIn >> grandchild);
  // The grandchild was started by the script, not by the runner, so this shows that the kill
  // reached beyond the direct child.
  EXPECT_TRUE(ProcessGone(grandchild));
}

TEST(ConverterRunner, StopEndsTheWaitAndTheConverter) {
  test::TempDir dir;
  const std::string input = dir.File("in.bmp");
  std::ofstream(input) << "x";
  const std::string pidFile = dir.File("pid");
  // Because of exec, the sleep replaces the shell, so the pid written is that of the process that
  // must be ended.
  const std::string exe = Script(dir, "hang", "echo $$ > '" + pidFile + "'\nexec sleep 60");
  test::RecordingHost host;
  // The host asks to stop once 50 events have run. The result must be Stopped with an empty
  // prefix, and no event may run after the stop.
  host.stopAfterEvents = 50;
  const ConverterResult r =
      RunConverter(Converter(exe), input, dir.File("o.jpg"), 40, milliseconds(60000), &host);
  EXPECT_EQ(r.status, ConverterRunStatus::Stopped);
  EXPECT_EQ(r.ErrorPrefix(), "");
  EXPECT_EQ(host.events, 50);
  std::ifstream pidIn(pidFile);
  pid_t child = 0;
  // The stop may come before the script has written its pid. In that case there is nothing to
  // check.
  if (pidIn >> child) {
    EXPECT_TRUE(ProcessGone(child));
  }
}

TEST(ConverterOutputReady, NeedsAFileThatOpensForReadingAndWriting) {
  test::TempDir dir;
  // Neither a missing path nor a directory counts as ready, while an existing empty file does.
  EXPECT_FALSE(ConverterOutputReady(dir.File("none")));
  EXPECT_FALSE(ConverterOutputReady(dir.path().string()));
  std::ofstream(dir.File("empty")).close();
  EXPECT_TRUE(ConverterOutputReady(dir.File("empty")));
  EXPECT_EQ(FileSizeOf(dir.File("empty")), 0);  // the test changes nothing
}

// The default set with the real programs: ImageMagick writes jpg at the asked quality, gif and
// png; cjpeg writes jpg. What they write is checked with ImageMagick's own reader.
TEST(ConverterRunner, DefaultSetWithTheRealPrograms) {
  test::ProgramHome home;
  test::ScopedEnv path("PATH", "/usr/bin");  // the Debian programs, not a wrapper
  if (!test::HaveTool("convert") || !test::HaveTool("cjpeg") || !test::HaveTool("identify"))
    GTEST_SKIP() << "ImageMagick or libjpeg-turbo programs missing";
  // Outputs go under TmpImg in the program home, so that folder must exist before any converter
  // writes there.
  CreateTmpImgFolder();
  // The input name has a space and a quote, as user files do.
  const std::string input = home.File("my \"photo\".bmp");
  fs::copy_file(test::DataPath("bmpsuite/g/rgb24.bmp"), input);
  test::RgbImage source;
  ASSERT_TRUE(test::DecodeWithImageMagick(input, source));

  ConverterList list;
  test::RecordingHost host;
  AddDefaultConverters(list, &host);
  std::vector<TConverterInfo> readable;  // the outputs ImageMagick reads without a decoder
  for (const TConverterInfo& c : list.CheckedConverters())
    if (c.Decode.empty()) readable.push_back(c);
  // These are the four converters without a decoder: ImageMagick for jpg, gif and png, and cjpeg
  // for jpg.
  ASSERT_EQ(readable.size(), 4u);
  const int quality = 70;
  for (const TConverterInfo& c : readable) {
    // The path is built from the folder, quality and extension; quality 70 and "jpg" give
    // TmpImg/Tmp70.jpg.
    const std::string output = ConverterTempOutputPath(home.File("TmpImg/"), quality, c.Extension);
    EXPECT_EQ(output, home.File("TmpImg/Tmp70." + c.Extension));
    // Both jpg converters share one path, so a file left by the first would otherwise count as the
    // second's output.
    RemoveFile(output);
    const ConverterResult r = RunConverter(c, input, output, quality, milliseconds(60000), &host);
    const std::string name = ConverterCaption(c);
    ASSERT_EQ(r.status, ConverterRunStatus::Finished) << name << ": " << r.detail;
    EXPECT_EQ(r.exitCode, 0) << name;
    ASSERT_TRUE(r.outputReady) << name;
    test::RgbImage result;
    ASSERT_TRUE(test::DecodeWithImageMagick(output, result)) << name;
    const int difference = test::MaxDifference(source, result);
    // MaxDifference returns a negative value when the two pictures differ in size.
    ASSERT_GE(difference, 0) << name << ": size differs";
    std::string format;
    // identify prints the format name and, for JPEG, the quality it estimates from the file.
    test::RunCommand("identify -format '%m %Q' " + test::ShellQuote(output), &format);
    // PNG must be lossless. For GIF only the format is checked, while JPEG must report quality 70
    // and stay under a channel difference of 128.
    if (c.Extension == "png") {
      EXPECT_EQ(difference, 0) << name;
      EXPECT_EQ(format.substr(0, 3), "PNG");
    } else if (c.Extension == "gif") {
      EXPECT_EQ(format.substr(0, 3), "GIF");
    } else {
      EXPECT_EQ(format, "JPEG 70") << name;
      EXPECT_LT(difference, 128) << name;
    }
  }
  EXPECT_TRUE(host.messages.empty());
}

}  // namespace
}  // namespace pelmora

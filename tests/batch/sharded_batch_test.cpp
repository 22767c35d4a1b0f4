// pelmora-cli batch --shard and batch-report, run as a cluster's workers run them: shards that
// together cover the folder once, a worker killed half way and started again, a journal whose
// last line was cut short, equal folders, two runs of one shard at once, and the report merged
// from the journals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "analysis/analysis_fixtures.h"
#include "batch/batch_shard.h"
#include "platform/process_runner.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Contents = std::map<std::string, std::string>;

// The quoted texts after each `"key": "` in a --json output or a journal.
std::vector<std::string> Members(const std::string& json, const std::string& key) {
  std::vector<std::string> values;
  const std::string start = "\"" + key + "\": \"";
  // Each match moves at past the opening text before the next search, so the loop always advances;
  // a value ends at the first double quote after it, e.g. `"file": "img-1.bmp",` yields img-1.bmp.
  // Matches are collected wherever the key appears, in order and with duplicates, so a row list
  // and a withoutRow list both contribute.
  for (size_t at = json.find(start); at != std::string::npos; at = json.find(start, at)) {
    at += start.size();
    const size_t end = json.find('"', at);
    values.push_back(json.substr(at, end - at));
  }
  return values;
}

// A whole-number member of a --json output; -1 when it is not there.
long long Number(const std::string& json, const std::string& key) {
  // The key must be followed by exactly one space; std::stoll then reads only the leading digits,
  // e.g. `"processed": 13,` gives 13. Only the first member of that name is read.
  const std::string start = "\"" + key + "\": ";
  const size_t at = json.find(start);
  return at == std::string::npos ? -1 : std::stoll(json.substr(at + start.size()));
}

// Each test gets a fresh program home, a temporary folder and an empty input folder named in; the
// helpers run the built pelmora-cli through a shell, then read back its output folders, its
// journals under .pelmora-batch and the standard error of its latest run.
class ShardedBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    // The input folder exists before any test body runs, so Fill and the tests can write pictures
    // straight into it.
    in_ = dir_.File("in");
    fs::create_directory(in_);
  }
  // Pictures that give a GIF, pictures with nothing better (copied), one that cannot be read,
  // and names with a space and with UTF-8 letters.
  void Fill(int pictures) {
    for (int i = 0; i < pictures; ++i) {
      // Sizes cycle through widths 24 to 56 and heights 16 to 28, e.g. i = 7 gives 24 + 8·2 = 40
      // by 16 + 6·1 = 22, so files differ in size as well as content.
      const int w = 24 + 8 * (i % 5), h = 16 + 6 * (i % 3);
      // Only i = 3 gets the name with a space and a UTF-8 letter, so Fill must be given at least 4
      // for that name to exist.
      const std::string name = i == 3 ? "caf\xC3\xA9 " + std::to_string(i) + ".bmp"
                                      : "img-" + std::to_string(i) + ".bmp";
      test::WriteBmp(in_ + "/" + name, test::Picture(w, h, 24, [i](int x, int y) {
                       return i % 3 == 2 ? test::Noise(x + i, y) : test::Blocks(x + i, y);
                     }));
    }
    // The file starts with the BMP signature but holds no picture; a batch that meets it exits 1,
    // which is why runs over a folder from Fill expect status 1. Fill(n) leaves n + 1 files, e.g.
    // 12 pictures give 13.
    std::ofstream(in_ + "/broken.bmp") << "BM not a picture";
  }
  std::string Cli() const { return test::ShellQuote(PELMORA_CLI_PATH); }
  // pelmora-cli batch IN OUT with the test's options and `extra`; standard error in err_.
  int Batch(const std::string& in, const std::string& out, const std::string& extra,
            std::string* output = nullptr, const std::string& options = kOptions) {
    // The test's options come before extra, so flags a test adds follow the defaults; standard
    // error overwrites the same err file on every call, so Errors shows only the latest run.
    return test::RunCommand(Cli() + " batch " + test::ShellQuote(in) + " " + test::ShellQuote(out) +
                                " " + options + " " + extra + " 2>" +
                                test::ShellQuote(dir_.File("err")),
                            output);
  }
  int Report(const std::string& arguments, std::string* output) {
    return test::RunCommand(
        Cli() + " batch-report " + arguments + " 2>" + test::ShellQuote(dir_.File("err")), output);
  }
  std::string Errors() const { return ReadWholeFile(dir_.File("err")).value_or(""); }
  // Every file of a folder with its bytes; the journal folder is not a result.
  static Contents Files(const std::string& folder) {
    Contents files;
    // Only regular files count, so the .pelmora-batch folder is left out; comparing two of these
    // maps compares both names and bytes.
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file())
        files[entry.path().filename()] = ReadWholeFile(entry.path()).value_or("<unreadable>");
    return files;
  }
  // The file of every journal line of a folder, by journal.
  static std::map<std::string, std::vector<std::string>> JournalFiles(const std::string& out) {
    std::map<std::string, std::vector<std::string>> files;
    const fs::path folder = fs::path(out) / ".pelmora-batch";
    // With no journal folder the map is empty; otherwise each journal's file names come back in
    // line order with repeats kept, so a vector's size is the number of lines that name a file.
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::directory_iterator(folder))
      files[entry.path().filename()] = Members(ReadWholeFile(entry.path()).value_or(""), "file");
    return files;
  }
  // The default name is the journal a batch without --shard uses, as the busy-journal test shows
  // with its error text and line count.
  std::string Journal(const std::string& out, const std::string& name = "shard-0-of-1.jsonl") {
    return (fs::path(out) / ".pelmora-batch" / name).string();
  }
  // Standard output of one run with --json.
  struct Run {
    int status;
    std::string json;
  };
  Run Json(const std::string& in, const std::string& out, const std::string& extra) {
    Run run;
    // Standard output is captured only here; status is the exit code, compared by the tests with
    // 0, 1 and 2.
    run.status = Batch(in, out, extra + " --json", &run.json);
    return run;
  }

  // Converters and the other formats are off and --gif is on, so each picture ends up either as a
  // GIF or copied unchanged.
  static constexpr const char* kOptions =
      "--no-converters --no-webp --no-avif --no-jxl --no-jpeg --gif --no-png";
  test::ProgramHome home_;
  test::TempDir dir_;
  std::string in_;
};

TEST_F(ShardedBatch, EveryFileIsInExactlyOneShardAndTheShardsGiveWhatOneRunGives) {
  Fill(12);
  const std::string plainOut = dir_.File("plain");
  // An unsplit run into its own folder gives the reference results, file list and counters that
  // the shard runs must reproduce.
  const Run plain = Json(in_, plainOut, "");
  ASSERT_EQ(plain.status, 1) << Errors();  // broken.bmp
  const Contents expected = Files(plainOut);
  std::vector<std::string> all = Members(plain.json, "file");
  ASSERT_EQ(all.size(), 13u);
  // Both conditions together prove the picture set holds GIF results and copies alike.
  ASSERT_GT(Number(plain.json, "optimized"), 0);
  ASSERT_LT(Number(plain.json, "optimized"), Number(plain.json, "processed"));
  std::sort(all.begin(), all.end());

  // Up to 7 shards of 13 files, so the loop reaches shard counts where a shard may get few or no
  // files.
  for (int n = 1; n <= 7; ++n) {
    SCOPED_TRACE("N = " + std::to_string(n));
    const std::string out = dir_.File("out" + std::to_string(n));
    std::multiset<std::string> rows;
    for (int k = 0; k < n; ++k) {
      // All shards of one n write into the same out folder, as a cluster's workers sharing one
      // folder would.
      const Run run = Json(in_, out, "--shard " + std::to_string(k) + "/" + std::to_string(n));
      const std::vector<std::string> files = Members(run.json, "file");
      const bool hasBroken = std::find(files.begin(), files.end(), "broken.bmp") != files.end();
      // Only the shard that holds broken.bmp may exit 1; every other shard must exit 0.
      EXPECT_EQ(run.status, hasBroken ? 1 : 0) << Errors();
      for (const std::string& file : files) {
        // BatchShardOf must place each file exactly where the CLI did, otherwise the test's own
        // placement and the journals disagree.
        EXPECT_EQ(BatchShardOf(file, n), k) << file;
        rows.insert(file);
      }
      EXPECT_EQ(Members(run.json, "shard"),
                std::vector<std::string>{std::to_string(k) + "/" + std::to_string(n)});
    }
    // A multiset copied into a vector comes out sorted, so equality with the sorted list proves
    // every file appeared once across all shards, with neither a gap nor a repeat.
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.end()), all);
    // Each file has one line, in the journal of its shard.
    std::multiset<std::string> journaled;
    for (const auto& [journal, files] : JournalFiles(out)) {
      for (const std::string& file : files) {
        EXPECT_EQ(journal, "shard-" + std::to_string(BatchShardOf(file, n)) + "-of-" +
                               std::to_string(n) + ".jsonl");
        journaled.insert(file);
      }
    }
    EXPECT_EQ(std::vector<std::string>(journaled.begin(), journaled.end()), all);
    // The shards' results put together must be byte for byte the unsplit run's.
    EXPECT_EQ(Files(out), expected);

    std::string report;
    // --input makes the report also list input files that have no journal line; after all n shards
    // that list must be empty.
    EXPECT_EQ(Report(test::ShellQuote(out) + " --json --input " + test::ShellQuote(in_), &report),
              0)
        << Errors();
    for (const char* counter : {"processed", "optimized", "savedBytes"})
      EXPECT_EQ(Number(report, counter), Number(plain.json, counter)) << counter;
    EXPECT_NE(report.find("\"withoutRow\": []"), std::string::npos) << report;
  }
}

TEST_F(ShardedBatch, AKilledRunResumesWithoutDoingAFinishedFileAgain) {
  Fill(8);
  fs::remove(in_ + "/broken.bmp");
  // A slow converter that leaves no result: every file takes a moment, and the log says which
  // files were analysed.
  const std::string log = dir_.File("analysed.log");
  // The script logs the input path it is given, sleeps 0.3 s and fails, so every file takes time
  // and no converter result is produced.
  const std::string conv =
      test::Script(dir_, "slow", "echo \"$1\" >> " + test::ShellQuote(log) + "\nsleep 0.3\nexit 1");
  std::ofstream(home_.File("Pelmora.ini"))
      << "[Converters]\nConvertersCount=1\nName1=Slow\nExtension1=bmp\nFileName1=" << conv
      << "\nParameters1=<InputFile> <OutputFile>\nChecked1=1\n";
  const std::string out = dir_.File("out");
  // Unlike kOptions, converters stay on here, so the slow converter runs for every file.
  const std::string options = "--no-jpeg --gif --no-png";
  const std::vector<std::string> argv = {PELMORA_CLI_PATH, "batch",    in_,       out,  "--no-jpeg",
                                         "--gif",          "--no-png", "--shard", "0/1"};
  ChildProcess cli;
  ASSERT_EQ(cli.Start(argv), 0);
  // Polls for up to 60 s until three journal lines exist, then kills the run part way through.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (JournalFiles(out)["shard-0-of-1.jsonl"].size() < 3 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  // SIGKILL gives the program no chance to finish its journal or clean up, like a worker lost on a
  // cluster.
  ASSERT_EQ(::kill(cli.Id(), SIGKILL), 0);
  ASSERT_EQ(WaitForProcess(cli, 10s), WaitOutcome::Exited);
  cli.EndDescendants();
  // A converter the program had just started outlives SIGKILL (it carries the program's mark, not
  // this test's) and comes to this process: wait for it, or its log line counts for the next run.
  for (;;) {
    // waitpid(-1, ...) reaps any child and returns its id; the loop ends once it fails with
    // anything but EINTR, e.g. ECHILD when no child is left.
    if (::waitpid(-1, nullptr, 0) > 0) continue;
    if (errno != EINTR) break;
  }
  const std::vector<std::string> before = JournalFiles(out)["shard-0-of-1.jsonl"];
  ASSERT_GE(before.size(), 3u);
  // With 8 files, fewer than 8 lines proves the kill came before the run had finished.
  ASSERT_LT(before.size(), 8u) << "the run finished before it was killed";
  // The log is removed so that it then holds only what the second run analysed.
  fs::remove(log);

  std::string table;
  // Converters are on again, so the resumed run does the same work as the killed one.
  ASSERT_EQ(Batch(in_, out, "--shard 0/1", &table, options), 0) << Errors();
  EXPECT_NE(
      table.find("Shard 0/1: 8 of 8 files, " + std::to_string(before.size()) + " done before"),
      std::string::npos)
      << table;
  // The second run analysed exactly the files without a line, each once.
  std::multiset<std::string> analysed;
  for (std::istringstream lines(ReadWholeFile(log).value_or("")); !lines.eof();) {
    std::string path;
    if (std::getline(lines, path) && !path.empty()) analysed.insert(fs::path(path).filename());
  }
  // E.g. 3 files journaled before the kill plus 5 analysed now gives the 8 files.
  EXPECT_EQ(analysed.size() + before.size(), 8u) << ReadWholeFile(log).value_or("");
  for (const std::string& file : before) EXPECT_EQ(analysed.count(file), 0u) << file;
  for (const std::string& file : analysed) EXPECT_EQ(analysed.count(file), 1u) << file;
  std::vector<std::string> after = JournalFiles(out)["shard-0-of-1.jsonl"];
  // 8 distinct names in 8 lines means no file got a second line in the journal.
  EXPECT_EQ(std::set<std::string>(after.begin(), after.end()).size(), 8u);
  EXPECT_EQ(after.size(), 8u);

  // The results are what one run without interruption gives.
  const std::string plainOut = dir_.File("plain");
  // An uninterrupted run with the same options is the reference for the resumed folder.
  ASSERT_EQ(Batch(in_, plainOut, "", nullptr, options), 0) << Errors();
  EXPECT_EQ(Files(out), Files(plainOut));
}

TEST_F(ShardedBatch, ATornLastLineIsIgnoredAndItsFileDoneAgain) {
  Fill(4);
  const std::string out = dir_.File("out");
  ASSERT_EQ(Batch(in_, out, "--shard 0/1"), 1);  // broken.bmp
  const Contents results = Files(out);
  std::string journal = ReadWholeFile(Journal(out)).value_or("");
  const std::vector<std::string> files = Members(journal, "file");
  // 4 pictures plus broken.bmp give 5 lines.
  ASSERT_EQ(files.size(), 5u);
  // Killed while writing the last line: it stops in the middle of the record.
  const size_t lastLine = journal.rfind('\n', journal.size() - 2) + 1;
  // Keeps half of the last line, newline included in the length, e.g. a 60-byte last line leaves
  // its first 30 bytes and no closing newline.
  const std::string torn = journal.substr(0, lastLine + (journal.size() - lastLine) / 2);
  ASSERT_TRUE(ReplaceFileContents(Journal(out), torn));

  std::string report;
  // The report exits 1 because one input, the file of the torn line, now has no row.
  EXPECT_EQ(Report(test::ShellQuote(out) + " --input " + test::ShellQuote(in_), &report), 1);
  EXPECT_NE(Errors().find("1 journal line was cut short"), std::string::npos) << Errors();
  EXPECT_NE(report.find("Without a row: 1 of 5 files\n  " + files.back() + "\n"), std::string::npos)
      << report;

  // Only the file of the torn line is done again; the other 4 count as done before.
  const Run again = Json(in_, out, "--shard 0/1");
  EXPECT_EQ(Members(again.json, "file"), std::vector<std::string>{files.back()});
  EXPECT_EQ(Number(again.json, "doneBefore"), 4);
  EXPECT_EQ(Files(out), results);
  // The cut line stays on a line of its own; the new record follows it whole.
  journal = ReadWholeFile(Journal(out)).value_or("");
  // A newline is written after the torn text before the new record is appended, so the torn bytes
  // do not run into the new line.
  EXPECT_EQ(journal.substr(0, torn.size() + 1), torn + "\n");
  EXPECT_EQ(Members(journal.substr(torn.size()), "file"), std::vector<std::string>{files.back()});
  EXPECT_EQ(journal.back(), '\n');
  std::string json;
  EXPECT_EQ(Report(test::ShellQuote(out) + " --json --input " + test::ShellQuote(in_), &json), 0);
  EXPECT_EQ(Members(json, "file").size(), 5u);
  // The torn line stays in the journal and is still counted as unreadable once the file has a
  // whole line.
  EXPECT_EQ(Number(json, "unreadableLines"), 1);
}

TEST_F(ShardedBatch, ARerunDoesOnlyWhatChanged) {
  Fill(4);
  const std::string out = dir_.File("out");
  ASSERT_EQ(Json(in_, out, "--shard 0/1").status, 1);
  // Running again with the same options and unchanged inputs does no file.
  EXPECT_EQ(Members(Json(in_, out, "--shard 0/1").json, "file").size(), 0u);
  // A changed input is done again; so is everything under other options.
  test::WriteBmp(in_ + "/img-0.bmp", test::Picture(30, 20, 24, test::Noise));
  EXPECT_EQ(Members(Json(in_, out, "--shard 0/1").json, "file"),
            std::vector<std::string>{"img-0.bmp"});
  // Changing --similarity makes all 5 files due again; repeating the same options then does
  // nothing.
  EXPECT_EQ(Members(Json(in_, out, "--shard 0/1 --similarity 98").json, "file").size(), 5u);
  EXPECT_EQ(Members(Json(in_, out, "--shard 0/1 --similarity 98").json, "file").size(), 0u);
  // The report takes each file's latest line.
  std::string report;
  EXPECT_EQ(Report(test::ShellQuote(out) + " --json", &report), 0);
  EXPECT_EQ(Members(report, "file").size(), 5u);
  // The report holds one row per file, the latest, so its counters must equal a fresh run under
  // the same --similarity.
  const Run plain = Json(in_, dir_.File("plain"), "--similarity 98");
  for (const char* counter : {"processed", "optimized", "savedBytes"})
    EXPECT_EQ(Number(report, counter), Number(plain.json, counter)) << counter;
}

TEST_F(ShardedBatch, WithEqualFoldersAResultIsNotTakenForANewInput) {
  // blocks.bmp becomes blocks.gif (the original goes); photo.jpg, saved at quality 100, is
  // replaced by a smaller JPEG of the same name; noise.bmp has nothing better and stays.
  test::WriteBmp(in_ + "/blocks.bmp", test::Picture(64, 48, 24, test::Blocks));
  test::WriteBmp(in_ + "/noise.bmp", test::Picture(40, 30, 24, test::Noise));
  // The photo is drawn outside the input folder and converted by pelmora-cli into a JPEG inside
  // it, giving an input the batch can shrink under the same name.
  test::WriteBmp(dir_.File("photo.bmp"), test::Picture(96, 64, 24, [](int x, int y) {
                   return static_cast<uint32_t>(((x * 2) << 16) | ((y * 3) << 8) | (x + y));
                 }));
  ASSERT_EQ(test::RunCommand(Cli() + " convert " + test::ShellQuote(dir_.File("photo.bmp")) + " " +
                             test::ShellQuote(in_ + "/photo.jpg") + " --quality 100"),
            0);
  const std::string photo = ReadWholeFile(in_ + "/photo.jpg").value_or("");
  // JPEG is not turned off here, unlike kOptions, so photo.jpg can be replaced by a smaller JPEG.
  const std::string options =
      "--shard 0/1 --no-converters --no-webp --no-avif --no-jxl --gif --no-png --step 10";
  std::string first;
  // Input and output are the same folder; standard error is thrown away.
  ASSERT_EQ(test::RunCommand(Cli() + " batch " + test::ShellQuote(in_) + " " +
                                 test::ShellQuote(in_) + " " + options + " --json 2>/dev/null",
                             &first),
            0);
  const Contents results = Files(in_);
  // Three files: blocks.gif in place of blocks.bmp, a smaller photo.jpg and noise.bmp unchanged.
  ASSERT_EQ(results.size(), 3u);
  ASSERT_TRUE(results.count("blocks.gif"));
  ASSERT_LT(results.at("photo.jpg").size(), photo.size()) << first;
  ASSERT_TRUE(results.count("noise.bmp"));
  const std::string journal = ReadWholeFile(Journal(in_)).value_or("");

  std::string again;
  ASSERT_EQ(test::RunCommand(Cli() + " batch " + test::ShellQuote(in_) + " " +
                                 test::ShellQuote(in_) + " " + options + " --json 2>/dev/null",
                             &again),
            0);
  // The results already in the folder must not be taken for new inputs: no file is done and all 3
  // count as done before.
  EXPECT_EQ(Members(again, "file").size(), 0u) << again;
  EXPECT_EQ(Number(again, "doneBefore"), 3);
  EXPECT_EQ(Files(in_), results);
  // The journal is byte-identical, so the rerun added no line.
  EXPECT_EQ(ReadWholeFile(Journal(in_)), journal);
  std::string report;
  EXPECT_EQ(Report(test::ShellQuote(in_) + " --json --input " + test::ShellQuote(in_), &report), 0)
      << report;
  // The report names the rows by their input names, blocks.bmp included, although that file is no
  // longer in the folder.
  EXPECT_EQ(Members(report, "file"),
            (std::vector<std::string>{"blocks.bmp", "noise.bmp", "photo.jpg"}));
}

TEST_F(ShardedBatch, AnInPlaceBatchRunAgainLeavesItsResultsAlone) {
  // camera.png becomes camera.jpg, testorig.jpg a smaller testorig.jpg; the noise pictures stay
  // as they are. Without --shard, and again under other options.
  ASSERT_TRUE(ReplaceFileContents(in_ + "/camera.png",
                                  ReadWholeFile(test::DataPath("photos/camera.png")).value()));
  ASSERT_TRUE(ReplaceFileContents(in_ + "/testorig.jpg",
                                  ReadWholeFile(test::DataPath("jpeg/testorig.jpg")).value()));
  for (int i = 0; i < 3; ++i)
    test::WriteBmp(
        in_ + "/noise" + std::to_string(i) + ".bmp",
        test::Picture(40 + i, 30, 24, [i](int x, int y) { return test::Noise(x + i, y); }));
  const std::string options = "--no-converters --no-webp --no-avif --no-jxl";
  std::string first;
  // Five inputs: camera.png, testorig.jpg and three noise pictures; no --shard, so the unsplit
  // journal is used.
  ASSERT_EQ(Batch(in_, in_, "--json", &first, options), 0) << Errors();
  ASSERT_EQ(Members(first, "file").size(), 5u) << first;
  const Contents results = Files(in_);
  ASSERT_TRUE(results.count("camera.jpg")) << first;
  ASSERT_FALSE(results.count("camera.png")) << first;
  ASSERT_LT(results.at("testorig.jpg").size(),
            ReadWholeFile(test::DataPath("jpeg/testorig.jpg"))->size());
  // First the same options, then changed options that make the inputs due again; in both cases
  // camera.jpg and testorig.jpg must be neither redone nor rewritten.
  for (const std::string& more : {std::string(), std::string(" --similarity 98")}) {
    SCOPED_TRACE(more);
    std::string again;
    EXPECT_EQ(Batch(in_, in_, "--json", &again, options + more), 0) << Errors();
    const std::vector<std::string> redone = Members(again, "file");
    for (const char* result : {"camera.jpg", "testorig.jpg"})
      EXPECT_EQ(std::count(redone.begin(), redone.end(), result), 0) << again;
    EXPECT_EQ(Files(in_).at("camera.jpg"), results.at("camera.jpg"));
    EXPECT_EQ(Files(in_).at("testorig.jpg"), results.at("testorig.jpg"));
  }
}

TEST_F(ShardedBatch, ASecondRunOfTheSameShardAtOnceIsRefusedOrWaits) {
  Fill(6);
  const std::string out = dir_.File("out");
  // The journal folder is made first so the test can create and lock the journal before the
  // program starts.
  fs::create_directories(out + "/.pelmora-batch");
  // Another process holds the journal of the batch that is not split.
  const int held = ::open(Journal(out).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  std::string output;
  // Without --wait the run exits 1 at once, prints nothing on standard output and writes no
  // result.
  EXPECT_EQ(Batch(in_, out, "", &output), 1);
  EXPECT_EQ(Errors(), "pelmora-cli: shard 0/1 is busy: another run holds its journal \"" +
                          Journal(out) + "\" (--wait waits for it)\n");
  EXPECT_EQ(output, "");
  EXPECT_EQ(Files(out), Contents{});
  // Naming --shard 0/1 explicitly reaches the same journal, so it is refused the same way.
  EXPECT_EQ(Batch(in_, out, "--shard 0/1"), 1);
  EXPECT_NE(Errors().find("shard 0/1 is busy"), std::string::npos) << Errors();

  // With --wait it starts once the lock is let go.
  std::vector<std::string> argv = {PELMORA_CLI_PATH, "batch", in_, out, "--wait"};
  // kOptions is split into words because ChildProcess takes an argument list rather than a shell
  // line.
  for (std::istringstream words(kOptions); !words.eof();) {
    std::string word;
    if (words >> word) argv.push_back(word);
  }
  ChildProcess waiting;
  ASSERT_EQ(waiting.Start(argv), 0);
  // Half a second later the child is still running and the journal is still empty: it is waiting
  // for the lock, not working.
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(waiting.Poll());
  EXPECT_EQ(fs::file_size(Journal(out)), 0u);
  ::close(held);
  ASSERT_EQ(WaitForProcess(waiting, 60s), WaitOutcome::Exited);
  // 7 journal lines are the 6 pictures plus broken.bmp.
  EXPECT_EQ(waiting.ExitCode(), 1);  // broken.bmp
  EXPECT_EQ(JournalFiles(out)["shard-0-of-1.jsonl"].size(), 7u);

  // Two runs started together: one does the files, the other waits and finds them done.
  const std::string both = dir_.File("both");
  ChildProcess a, b;
  // Both runs target a fresh folder with --wait, so whichever takes the lock second must find
  // every file already done.
  ASSERT_EQ(a.Start({argv[0], "batch", in_, both, "--wait", "--no-converters", "--no-webp",
                     "--no-avif", "--no-jxl", "--gif"}),
            0);
  ASSERT_EQ(b.Start({argv[0], "batch", in_, both, "--wait", "--no-converters", "--no-webp",
                     "--no-avif", "--no-jxl", "--gif"}),
            0);
  ASSERT_EQ(WaitForProcess(a, 120s), WaitOutcome::Exited);
  ASSERT_EQ(WaitForProcess(b, 120s), WaitOutcome::Exited);
  std::vector<std::string> journaled = JournalFiles(both)["shard-0-of-1.jsonl"];
  std::sort(journaled.begin(), journaled.end());
  // 7 distinct names in 7 lines means neither run journaled a file that the other had done.
  EXPECT_EQ(std::set<std::string>(journaled.begin(), journaled.end()).size(), 7u);
  EXPECT_EQ(journaled.size(), 7u);
}

TEST_F(ShardedBatch, TheReportNamesFilesNoShardHasDoneYet) {
  Fill(6);
  const std::string out = dir_.File("out");
  std::string report;
  // A folder with no journal yet makes the report exit 1.
  EXPECT_EQ(Report(test::ShellQuote(out), &report), 1);
  EXPECT_NE(Errors().find("no batch journal in"), std::string::npos) << Errors();

  // Only shards 0 and 2 of 3 run, so the files of shard 1 stay without a row; the exit codes do
  // not matter here.
  for (int k : {0, 2}) Batch(in_, out, "--shard " + std::to_string(k) + "/3");
  std::vector<std::string> missing;
  // The files expected without a row are computed with the same placement rule the CLI uses.
  for (const auto& entry : fs::directory_iterator(in_))
    if (BatchShardOf(entry.path().filename().string(), 3) == 1)
      missing.push_back(entry.path().filename());
  std::sort(missing.begin(), missing.end());
  // If shard 1 held no file the test would prove nothing, so it must hold at least one.
  ASSERT_FALSE(missing.empty());
  EXPECT_EQ(Report(test::ShellQuote(out) + " --json --input " + test::ShellQuote(in_), &report), 1);
  // Splitting at withoutRow separates the rows (before it) from the names without a row (after
  // it).
  const size_t without = report.find("\"withoutRow\": [");
  ASSERT_NE(without, std::string::npos) << report;
  EXPECT_EQ(Members(report.substr(without), "file"), missing);
  // The folder holds 7 files, 6 pictures and broken.bmp, so the rows number 7 minus those without
  // one.
  EXPECT_EQ(Members(report.substr(0, without), "file").size(), 7 - missing.size());
  EXPECT_NE(Errors().find(std::to_string(missing.size()) + " of 7 files of \"" + in_ +
                          "\" have no row yet"),
            std::string::npos)
      << Errors();
}

TEST_F(ShardedBatch, TheShardComesFromTheCommandLineOrTheScheduler) {
  Fill(2);
  // status -1 means any exit but 2, with journalOrError naming the journal that must appear;
  // status 2 means a usage error, with journalOrError a text the error must contain.
  struct Case {
    const char* environment;
    const char* options;
    int status;
    const char* journalOrError;
  };
  // The task count from the environment gives way to --shards, e.g. SLURM count 1 with --shards 4
  // gives shard-2-of-4. JOB_COMPLETION_INDEX gives only the index, so it needs --shards, and K
  // must be below N, so 4/4 is refused.
  const Case cases[] = {
      {"SLURM_ARRAY_TASK_ID=2 SLURM_ARRAY_TASK_COUNT=4", "--shard auto", -1, "shard-2-of-4.jsonl"},
      {"SLURM_ARRAY_TASK_ID=2 SLURM_ARRAY_TASK_COUNT=1", "--shard auto --shards 4", -1,
       "shard-2-of-4.jsonl"},
      {"JOB_COMPLETION_INDEX=1", "--shard auto --shards 3", -1, "shard-1-of-3.jsonl"},
      {"JOB_COMPLETION_INDEX=1", "--shard auto", 2, "needs --shards N"},
      {"", "--shard auto --shards 3", 2, "needs SLURM_ARRAY_TASK_ID"},
      {"", "--shard 4/4", 2, "--shard expects K/N"},
      {"", "--shard 1/2 --shards 2", 2, "--shards goes with --shard auto"},
      {"", "--shards 2", 2, "--shards goes with --shard auto"},
      {"", "--shard", 2, "option --shard needs a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.environment) + " " + c.options);
    const std::string out = dir_.File("out");
    fs::remove_all(out);
    // env -u clears every scheduler variable the test itself may have inherited, so only the
    // case's own variables are set.
    const int status = test::RunCommand(
        "env -u SLURM_ARRAY_TASK_ID -u SLURM_ARRAY_TASK_COUNT -u SLURM_ARRAY_TASK_MIN "
        "-u SLURM_ARRAY_TASK_MAX -u JOB_COMPLETION_INDEX " +
        std::string(c.environment) + " " + Cli() + " batch " + test::ShellQuote(in_) + " " +
        test::ShellQuote(out) + " " + kOptions + " " + c.options + " >/dev/null 2>" +
        test::ShellQuote(dir_.File("err")));
    if (c.status == 2) {
      EXPECT_EQ(status, 2);
      EXPECT_NE(Errors().find(c.journalOrError), std::string::npos) << Errors();
      // A usage error is reported before anything is written, so the output folder is never
      // created.
      EXPECT_FALSE(fs::exists(out));
    } else {
      EXPECT_NE(status, 2) << Errors();
      EXPECT_EQ(JournalFiles(out).count(c.journalOrError), 1u);
    }
  }
}

}  // namespace
}  // namespace pelmora

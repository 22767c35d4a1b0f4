// The batch's journal as the window's batch keeps it (BatchRunner with BatchJournal): the line
// format, the rerun rule (what was done is passed over, what changed is done again), equal
// folders whose results are never inputs again, a line that only ever names the file in place,
// and a journal another run holds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "analysis/analysis_fixtures.h"
#include "batch/batch_journal.h"
#include "batch/batch_journal_file.h"
#include "batch/batch_options_fingerprint.h"
#include "batch/batch_run.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

TEST(BatchJournalLine, ReadsBackWhatItWritesAndNothingOfALineCutShort) {
  BatchJournalLine written;
  written.file = "caf\xC3\xA9 \xFF.bmp";  // not UTF-8: the bytes go along
  written.input = {123456, 0x0A1B2C3D};
  written.options = "D3C45841";
  written.inPlace = true;
  written.output = "caf\xC3\xA9.gif";
  written.written = {789, 0xFFFFFFFF};
  written.resize = "50%";
  written.converter = "Int GIF";
  written.sim = "100 %";
  written.newSize = "8 %";
  written.error = "Error";
  written.errorDetail = "written, but the input \"x\" could not be removed";
  written.counted = {1, 1, 122667, false};
  written.time = 1700000000;
  BatchJournalLine unread = written;
  unread.output.reset();
  unread.counted = {};
  const struct {
    const BatchJournalLine& line;
    const char* text;
  } cases[] = {
      {written,
       "{\"file\": \"caf\xC3\xA9 \xEF\xBF\xBD.bmp\", \"fileBytes\": \"caf%C3%A9%20%FF.bmp\", "
       "\"size\": 123456, \"crc32\": \"0A1B2C3D\", \"options\": \"D3C45841\", \"inPlace\": true, "
       "\"output\": \"caf\xC3\xA9.gif\", \"outputSize\": 789, \"outputCrc32\": \"FFFFFFFF\", "
       "\"resize\": \"50%\", \"converter\": \"Int GIF\", \"sim\": \"100 %\", \"newSize\": \"8 %\", "
       "\"error\": \"Error\", \"errorDetail\": \"written, but the input \\\"x\\\" could not be "
       "removed\", \"processed\": 1, \"optimized\": 1, \"savedBytes\": 122667, \"time\": "
       "1700000000}"},
      {unread,
       "{\"file\": \"caf\xC3\xA9 \xEF\xBF\xBD.bmp\", \"fileBytes\": \"caf%C3%A9%20%FF.bmp\", "
       "\"size\": 123456, \"crc32\": \"0A1B2C3D\", \"options\": \"D3C45841\", \"inPlace\": true, "
       "\"output\": null, \"resize\": \"50%\", \"converter\": \"Int GIF\", \"sim\": \"100 %\", "
       "\"newSize\": \"8 %\", \"error\": \"Error\", \"errorDetail\": \"written, but the input "
       "\\\"x\\\" could not be removed\", \"processed\": 0, \"optimized\": 0, \"savedBytes\": 0, "
       "\"time\": 1700000000}"},
  };
  for (const auto& c : cases) {
    const std::string text = FormatBatchJournalLine(c.line);
    EXPECT_EQ(text, c.text);
    const std::optional<BatchJournalLine> read = ParseBatchJournalLine(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->file, c.line.file);
    EXPECT_EQ(read->output, c.line.output);
    EXPECT_EQ(read->input, c.line.input);
    EXPECT_EQ(FormatBatchJournalLine(*read), text);
    for (size_t cut = 0; cut < text.size(); ++cut)
      EXPECT_FALSE(ParseBatchJournalLine(text.substr(0, cut))) << cut;
  }
}

class JournaledBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    in_ = dir_.File("in");
    out_ = dir_.File("out");
    fs::create_directory(in_);
    fs::create_directory(out_);
    Settings s = test::QuietSettings();
    s.gifCheck = true;
    s.inputFolder = in_;
    s.outputFolder = out_;
    session_.UseSettings(s);
    runner_.SetHooks(journal_.Hooks(runner_));
  }
  // blocks.bmp gets a better GIF; noise.bmp has nothing better (copied, or left in place);
  // broken.bmp cannot be read.
  void Fill(const std::string& folder) {
    test::WriteBmp(folder + "/blocks.bmp", test::Picture(64, 48, 24, test::Blocks));
    test::WriteBmp(folder + "/noise.bmp", test::Picture(40, 30, 24, test::Noise));
    std::ofstream(folder + "/broken.bmp") << "BM broken";
  }
  // The files the run took up.
  std::vector<std::string> Run() {
    runner_.Process();
    std::vector<std::string> names;
    for (const BatchRow& row : runner_.Rows()) names.push_back(row.fileName);
    return names;
  }
  std::string Bytes(const std::string& path) { return ReadWholeFile(path).value_or("<missing>"); }
  // The latest line of every file names the file that is in the output folder now, as it is.
  void ExpectLinesTrue(const std::string& outputFolder) {
    std::map<std::string, BatchJournalLine> latest;
    for (const BatchJournalLine& line : ReadBatchJournals(outputFolder).lines)
      latest[line.file] = line;
    for (const auto& [file, line] : latest)
      if (line.output)
        EXPECT_TRUE(IdentifyBatchFile(outputFolder + "/" + *line.output) == line.written)
            << *line.output;
  }

  test::ProgramHome home_;
  test::TempDir dir_;
  std::string in_, out_;
  test::SessionHost host_;
  AnalysisSession session_{host_};
  BatchRunner runner_{session_, host_};
  BatchJournal journal_{session_};
};

TEST(BatchOptionsFingerprint, NamesEverySettingThatShapesAResult) {
  const Settings base = test::QuietSettings();
  const std::string fingerprint = BatchOptionsFingerprint(base);
  EXPECT_EQ(fingerprint.size(), 8u);
  // Each of these gives another result, so another fingerprint; the SSIM criterion too, also
  // where its threshold reads as the RGB one did.
  Settings ssim = base;
  ssim.criterion = SimilarityCriterion::Ssim;
  ssim.userSimilarity = base.userSimilarity;
  ssim.userSsim = base.userSimilarity;
  Settings gif = base;
  gif.gifCheck = !gif.gifCheck;
  Settings gain = base;
  gain.fileSizeGain = "5";
  for (const Settings* other : {&ssim, &gif, &gain})
    EXPECT_NE(BatchOptionsFingerprint(*other), fingerprint);
  // What only the window shows does not count.
  Settings shown = base;
  shown.autoscroll = !shown.autoscroll;
  EXPECT_EQ(BatchOptionsFingerprint(shown), fingerprint);
}

TEST_F(JournaledBatch, ARerunPassesOverWhatWasDoneAndDoesWhatChanged) {
  Fill(in_);
  ASSERT_EQ(Run(), (std::vector<std::string>{"blocks.bmp", "broken.bmp", "noise.bmp"}));
  EXPECT_EQ(journal_.path(), out_ + "/.pelmora-batch/shard-0-of-1.jsonl");
  EXPECT_EQ(ReadBatchJournals(out_).lines.size(), 3u);
  ExpectLinesTrue(out_);
  const struct {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> redone;
  } cases[] = {
      {"nothing", [] {}, {}},
      // Same size, other pixels: only the CRC tells them apart.
      {"an input edited in place",
       [&] {
         const auto before = fs::file_size(in_ + "/noise.bmp");
         test::WriteBmp(in_ + "/noise.bmp", test::Picture(40, 30, 24, [](int x, int y) {
                          return test::Noise(x + 1, y);
                        }));
         ASSERT_EQ(fs::file_size(in_ + "/noise.bmp"), before);
       },
       {"noise.bmp"}},
      {"a result removed", [&] { fs::remove(out_ + "/blocks.gif"); }, {"blocks.bmp"}},
      {"a result edited in place",
       [&] {
         std::string gif = Bytes(out_ + "/blocks.gif");
         gif[gif.size() / 2] ^= 0x55;
         ASSERT_TRUE(ReplaceFileContents(out_ + "/blocks.gif", gif));
       },
       {"blocks.bmp"}},
      {"other options",
       [&] { session_.settings().userSimilarity = "98"; },
       {"blocks.bmp", "broken.bmp", "noise.bmp"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    EXPECT_EQ(Run(), c.redone);
    EXPECT_EQ(journal_.doneBefore(), 3 - static_cast<int>(c.redone.size()));
    ExpectLinesTrue(out_);
    EXPECT_EQ(Run(), std::vector<std::string>{});  // and now it is done
  }
  EXPECT_TRUE(journal_.error().empty()) << journal_.error();
}

TEST_F(JournaledBatch, WithEqualFoldersItsResultsAreNeverInputsAgain) {
  Fill(in_);
  session_.settings().outputFolder = in_;
  ASSERT_EQ(Run().size(), 3u);
  ASSERT_TRUE(fs::exists(in_ + "/blocks.gif"));
  ASSERT_FALSE(fs::exists(in_ + "/blocks.bmp"));
  const std::string gif = Bytes(in_ + "/blocks.gif");
  EXPECT_EQ(Run(), std::vector<std::string>{});
  EXPECT_EQ(journal_.doneBefore(), 3);
  // Under other options the inputs that stayed are done again, the result is not.
  session_.settings().userSimilarity = "98";
  EXPECT_EQ(Run(), (std::vector<std::string>{"broken.bmp", "noise.bmp"}));
  EXPECT_EQ(Bytes(in_ + "/blocks.gif"), gif);
  // Edited by someone since, it is an input like any other.
  test::WriteBmp(in_ + "/blocks.gif.bmp", test::Picture(8, 8, 24, test::Blocks));
  fs::rename(in_ + "/blocks.gif.bmp", in_ + "/blocks.gif");
  EXPECT_EQ(Run(), std::vector<std::string>{"blocks.gif"});
}

TEST_F(JournaledBatch, ALineNamesOnlyTheFileThatIsInPlace) {
  Fill(in_);
  // Another run puts its own file of the same name in place right after this one's.
  runner_.SetWriter([&](const std::string& path, std::string_view bytes) {
    if (!ReplaceFileContents(path, bytes)) return false;
    return path != out_ + "/blocks.gif" || ReplaceFileContents(path, "GIF89a another input's");
  });
  ASSERT_EQ(Run().size(), 3u);
  for (const BatchJournalLine& line : ReadBatchJournals(out_).lines)
    EXPECT_NE(line.file, "blocks.bmp");
  ExpectLinesTrue(out_);
  // So the file is not done as far as the journal knows, and the next run does it.
  runner_.SetWriter(DefaultBatchFileWriter());
  EXPECT_EQ(Run(), std::vector<std::string>{"blocks.bmp"});
  EXPECT_EQ(Bytes(out_ + "/blocks.gif").substr(0, 6), "GIF89a");
  EXPECT_NE(Bytes(out_ + "/blocks.gif"), "GIF89a another input's");
  ExpectLinesTrue(out_);
}

TEST_F(JournaledBatch, AShardAnotherRunHoldsIsLeftAlone) {
  Fill(in_);
  fs::create_directories(out_ + "/.pelmora-batch");
  const std::string path = out_ + "/.pelmora-batch/shard-0-of-1.jsonl";
  const int held = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(Run(), std::vector<std::string>{});
  EXPECT_TRUE(journal_.busy());
  EXPECT_EQ(journal_.path(), path);
  EXPECT_EQ(runner_.Counters().processed, 0);
  EXPECT_EQ(fs::file_size(path), 0u);
  ::close(held);
  EXPECT_EQ(Run().size(), 3u);
  EXPECT_FALSE(journal_.busy());
  // The lock goes with the run: the next run takes it again.
  EXPECT_EQ(Run(), std::vector<std::string>{});
  EXPECT_FALSE(journal_.busy());
}

}  // namespace
}  // namespace pelmora

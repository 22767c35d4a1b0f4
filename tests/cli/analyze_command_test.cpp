// pelmora-cli analyze, run as a user would: the table, the JSON document, the SVG graph, Save,
// and wrong usage.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include "analysis/analysis_fixtures.h"
#include "platform/process_runner.h"
#include "platform/utf8_text.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

// Quoted because the build path is pasted into a shell command line.
std::string Cli() { return test::ShellQuote(PELMORA_CLI_PATH); }

// Each test gets its own program home, which holds the settings file and the TmpImg work folder,
// and its own temporary folder. SetUp writes blocks_, a 64x48 24-bit BMP, into that temporary
// folder.
class AnalyzeCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    blocks_ = test::WriteBmp(dir_.File("blocks.bmp"), test::Picture(64, 48, 24, test::Blocks));
  }
  // Runs the analyze subcommand through the shell. stdout is captured in *out, and stderr goes to
  // the file err, which each call overwrites, so Errors reads only the last run. The exit status
  // is returned: the tests expect 0 on success, 1 when a run fails and 2 for wrong usage.
  int Run(const std::string& arguments, std::string* out) {
    return test::RunCommand(
        Cli() + " analyze " + arguments + " 2>" + test::ShellQuote(dir_.File("err")), out);
  }
  std::string Errors() { return ReadWholeFile(dir_.File("err")).value_or(""); }
  // One checked converter in the settings file.
  void Register(const std::string& name, const std::string& script, const std::string& parameters,
                const std::string& extension = "bmp") {
    // Replaces the whole settings file with one converter entry, numbered 1 and checked, so
    // analyze runs it unless told otherwise.
    std::ofstream(home_.File("Pelmora.ini"))
        << "[Converters]\nConvertersCount=1\nName1=" << name << "\nExtension1=" << extension
        << "\nFileName1=" << script << "\nParameters1=" << parameters << "\nChecked1=1\n";
  }
  std::vector<std::string> TmpImgEntries() const {
    std::vector<std::string> names;
    // std::filesystem::directory_iterator throws when the folder is missing, so a caller also
    // needs TmpImg to exist.
    for (const auto& entry : fs::directory_iterator(home_.File("TmpImg")))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  test::ProgramHome home_;
  test::TempDir dir_;
  std::string blocks_;
};

TEST_F(AnalyzeCommand, JsonPlotAndSave) {
  std::string out;
  const std::string svg = dir_.File("graph.svg");
  // With --step 33 the JPEG candidates are the qualities 40, 73 and 100 listed below. The --save
  // target ends in .bmp, but GIF wins.
  ASSERT_EQ(Run(test::ShellQuote(blocks_) +
                    " --json --no-converters --no-webp --no-avif --no-jxl --step 33 --gif --plot " +
                    test::ShellQuote(svg) + " --save " + test::ShellQuote(dir_.File("best.bmp")),
                &out),
            0)
      << Errors();
  const size_t bmpSize = fs::file_size(blocks_);
  // The image entry takes its size from the file on disk.
  EXPECT_NE(out.find("\"image\": {\"file\": \"" + blocks_ + "\", \"size\": " +
                     std::to_string(bmpSize) + ", \"width\": 64, \"height\": 48}"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\"reference\": {\"width\": 64, \"height\": 48, \"resized\": false, "
                     "\"factor\": 1, \"loss\": 0}"),
            std::string::npos)
      << out;
  for (const char* name : {"\"Int JPG_40\", \"quality\": 40", "\"Int JPG_73\", \"quality\": 73",
                           "\"Int JPG_100\", \"quality\": 100", "\"Int GIF\", \"quality\": null"})
    EXPECT_NE(out.find(std::string("{\"name\": ") + name), std::string::npos) << name;
  const std::string gif = dir_.File("best.gif");
  ASSERT_TRUE(fs::exists(gif)) << out;
  const std::string gifSize = std::to_string(fs::file_size(gif));
  EXPECT_NE(out.find("\"Int GIF\", \"quality\": null, \"size\": " + gifSize), std::string::npos);
  EXPECT_NE(out.find("\"best\": {\"name\": \"Int GIF\", \"size\": " + gifSize +
                     ", \"rgb\": 100, \"gray\": 100, \"ssim\": 1, \"extension\": \".gif\""),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\"saved\": \"" + gif + "\""), std::string::npos);
  // rfind(x, 0) == 0 checks that the text starts with x. Under --json, stdout holds only the
  // document, and the note about the changed extension goes to stderr.
  EXPECT_EQ(out.rfind("{\"image\": ", 0), 0u);  // the document alone: the new name is on stderr
  EXPECT_EQ(Errors(), "Saved as " + gif + " (the best choice is GIF; the extension follows it)\n");

  // The table says it first, and keeps its "Saved:" line; a name with the extension already
  // given is not told again.
  ASSERT_EQ(Run(test::ShellQuote(blocks_) +
                    " --no-converters --no-webp --no-avif --no-jxl --no-jpeg --gif --save " +
                    test::ShellQuote(dir_.File("named.jpg")),
                &out),
            0)
      << Errors();
  const std::string named = dir_.File("named.gif");
  EXPECT_EQ(
      out.rfind("Saved as " + named + " (the best choice is GIF; the extension follows it)\n", 0),
      0u)
      << out;
  EXPECT_NE(out.find("Saved:            " + named), std::string::npos) << out;
  // A target that already ends in .gif gets no note.
  ASSERT_EQ(Run(test::ShellQuote(blocks_) +
                    " --no-converters --no-webp --no-avif --no-jxl --no-jpeg --gif --save " +
                    test::ShellQuote(gif),
                &out),
            0)
      << Errors();
  EXPECT_EQ(out.find("Saved as"), std::string::npos) << out;

  // The same GIF saving too little: "Original" names no extension, though the GIF was the best
  // candidate before the gain rule.
  ASSERT_EQ(
      Run(test::ShellQuote(blocks_) +
              " --json --no-converters --no-webp --no-avif --no-jxl --no-jpeg --gif --gain 99.9",
          &out),
      0)
      << Errors();
  EXPECT_NE(out.find("\"best\": {\"name\": \"Original\", \"size\": " + std::to_string(bmpSize) +
                     ", \"rgb\": 100, \"gray\": 100, \"ssim\": 1, \"extension\": null,"),
            std::string::npos)
      << out;

  // The plot must start with <svg, name the GIF curve and the size axis, and include the zoom
  // hint.
  const std::string picture = ReadWholeFile(svg).value_or("");
  EXPECT_EQ(picture.rfind("<svg", 0), 0u);
  EXPECT_NE(picture.find(">int GIF</text>"), std::string::npos);
  EXPECT_NE(picture.find(">Size, %</text>"), std::string::npos);
  EXPECT_NE(picture.find("Use left mouse button to zoom graph, and right to move it"),
            std::string::npos);
  EXPECT_NE(picture.find("</svg>"), std::string::npos);
}

TEST_F(AnalyzeCommand, TableAndImage2) {
  std::string out;
  // Image 1 in 32 bits, Image 2 the same pixels in 24: a smaller file at 100 %.
  const std::string image1 =
      test::WriteBmp(dir_.File("one.bmp"), test::Picture(64, 48, 32, test::Blocks));
  // Image 2 has the same pixels in 24 bits instead of 32, so its smaller file at full similarity
  // makes it the best choice.
  ASSERT_EQ(Run(test::ShellQuote(image1) +
                    " --no-converters --no-webp --no-avif --no-jxl --no-jpeg --no-gif --image2 " +
                    test::ShellQuote(blocks_),
                &out),
            0)
      << Errors();
  EXPECT_NE(out.find("Image 2"), std::string::npos) << out;
  EXPECT_NE(out.find("Best choice:      Image 2"), std::string::npos) << out;
  EXPECT_NE(out.find("File size:        "), std::string::npos);
}

TEST_F(AnalyzeCommand, WrongUsageAndUnreadableFiles) {
  std::string out;
  // A step that is not allowed, an axis pair such as quality against size, an unknown converter
  // and a missing file name all exit with 2, the usage code.
  EXPECT_EQ(Run(test::ShellQuote(blocks_) + " --step 3", &out), 2);
  EXPECT_NE(Errors().find("--step must be one of"), std::string::npos);
  EXPECT_EQ(Run(test::ShellQuote(blocks_) + " --x quality --y size", &out), 2);
  EXPECT_EQ(Run(test::ShellQuote(blocks_) + " --converters 'No such'", &out), 2);
  EXPECT_NE(Errors().find("no converter \"No such\" in the list"), std::string::npos) << Errors();
  EXPECT_EQ(Run("", &out), 2);
  // A file that cannot be read is a run failure, exit 1, and the message names the file.
  EXPECT_EQ(Run(test::ShellQuote(dir_.File("missing.bmp")), &out), 1);
  EXPECT_NE(Errors().find("missing.bmp"), std::string::npos);
  // A refused axis pair is the run's own message.
  EXPECT_EQ(Run(test::ShellQuote(blocks_) +
                    " --no-converters --no-webp --no-avif --no-jxl --x size-kb --y size-pct",
                &out),
            1);
  EXPECT_NE(Errors().find("Incorrect X & Y axis"), std::string::npos);
  // Nothing to save.
  EXPECT_EQ(Run(test::ShellQuote(blocks_) +
                    " --no-converters --no-webp --no-avif --no-jxl --no-gif --no-jpeg --save " +
                    test::ShellQuote(dir_.File("x")),
                &out),
            1);
  EXPECT_NE(Errors().find("nothing to save: the best choice is \"Original\""), std::string::npos);
}

// The SSIM criterion has its own threshold (0.98 unless UserSsim says otherwise); a threshold
// off its scale is wrong usage, and an RGB threshold that reads like an SSIM value is run as
// typed, with a line saying what it means.
TEST_F(AnalyzeCommand, EachCriterionHasItsThresholdAndItsScale) {
  // The string ends in a space so that each check can append its options.
  const std::string run =
      test::ShellQuote(blocks_) +
      " --json --no-converters --no-webp --no-avif --no-jxl --step 33 --gif --no-png ";
  std::string out;
  // Under the SSIM criterion with its default threshold, quality 40 already qualifies and no note
  // is printed.
  ASSERT_EQ(Run(run + "--criterion ssim", &out), 0) << Errors();
  EXPECT_NE(out.find("\"best\": {\"name\": \"Int JPG_40\""), std::string::npos) << out;
  EXPECT_EQ(Errors(), "");
  // UserSsim of the settings file: nothing reaches 1.5, as a similarity above 100 %.
  std::ofstream(home_.File("Pelmora.ini")) << "[Analyze]\nCriterion=ssim\nUserSsim=1.5\n";
  ASSERT_EQ(Run(run, &out), 0) << Errors();
  // No candidate reaches 1.5, so the best is reported as Not analyzed.
  EXPECT_NE(out.find("\"best\": {\"name\": \"Not analyzed\""), std::string::npos) << out;
  // --similarity is the threshold of the run's criterion, from the file or from --criterion.
  ASSERT_EQ(Run(run + "--similarity 1", &out), 0) << Errors();
  EXPECT_NE(out.find("\"best\": {\"name\": \"Int GIF\""), std::string::npos) << out;
  // 99 is off the scale because the file sets ssim, and 1.01 and -0.5 are outside 0..1. Each is
  // wrong usage.
  for (const char* options : {"--similarity 99", "--criterion ssim --similarity 1.01",
                              "--criterion ssim --similarity -0.5"}) {
    EXPECT_EQ(Run(run + options, &out), 2) << options;
    EXPECT_NE(Errors().find("--similarity under the SSIM criterion is a threshold from 0 to 1"),
              std::string::npos)
        << Errors();
  }
  // Emptying the settings file brings back the RGB criterion.
  std::ofstream(home_.File("Pelmora.ini")) << "";
  // 0.98 is taken as an RGB percentage, which quality 40 passes, and the note on stderr explains
  // that reading.
  ASSERT_EQ(Run(run + "--similarity 0.98", &out), 0) << Errors();
  EXPECT_EQ(Errors(),
            "pelmora-cli: note: --similarity 0.98 means an RGB similarity of 0.98 %; for an SSIM "
            "threshold add --criterion ssim\n");
  EXPECT_NE(out.find("\"best\": {\"name\": \"Int JPG_40\""), std::string::npos) << out;
  // 99 does not look like an SSIM value, so no note is printed, and only GIF reaches it.
  ASSERT_EQ(Run(run + "--similarity 99", &out), 0) << Errors();
  EXPECT_EQ(Errors(), "");
  EXPECT_NE(out.find("\"best\": {\"name\": \"Int GIF\""), std::string::npos) << out;
}

TEST_F(AnalyzeCommand, APictureReadOnlyInPartIsAnalysedButNeverSilentlyNorSaved) {
  // A JPEG cut in its scan: the reader gives the rows before the cut and an error.
  const std::string whole = dir_.File("whole.jpg");
  std::string out;
  // The convert subcommand makes a real JPEG at quality 90. Keeping its first half cuts it inside
  // the data.
  ASSERT_EQ(test::RunCommand(Cli() + " convert " + test::ShellQuote(blocks_) + " " +
                                 test::ShellQuote(whole) + " --quality 90",
                             &out),
            0);
  const std::string bytes = ReadWholeFile(whole).value_or("");
  ASSERT_GT(bytes.size(), 400u);
  const std::string cut = dir_.File("cut.jpg");
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);

  const std::string saved = dir_.File("best.bmp");
  // Analysing the cut file still prints the JSON with a readError and the candidates. It exits 1,
  // warns on stderr, and writes best under none of the four extensions.
  EXPECT_EQ(Run(test::ShellQuote(cut) +
                    " --json --no-converters --no-webp --no-avif --no-jxl --step 33 --save " +
                    test::ShellQuote(saved),
                &out),
            1);
  EXPECT_NE(Errors().find("was read only in part"), std::string::npos) << Errors();
  EXPECT_NE(Errors().find("not saved"), std::string::npos) << Errors();
  EXPECT_NE(out.find("\"readError\": \""), std::string::npos) << out;
  EXPECT_NE(out.find("\"candidates\": [\n  {\"name\": \"Int JPG_40\""), std::string::npos) << out;
  for (const char* ext : {".bmp", ".jpg", ".gif", ".png"})
    EXPECT_FALSE(fs::exists(dir_.File(std::string("best") + ext))) << ext;

  // The whole file has no read error.
  ASSERT_EQ(Run(test::ShellQuote(whole) +
                    " --json --no-converters --no-webp --no-avif --no-jxl --step 33",
                &out),
            0);
  EXPECT_NE(out.find("\"readError\": null"), std::string::npos) << out;
}

TEST_F(AnalyzeCommand, TwoDashesEndTheOptions) {
  // A file whose name reads as an option is still a file after "--".
  const std::string odd = dir_.File("--json");
  fs::copy_file(blocks_, odd);
  std::string out;
  // Running from inside the folder passes the bare name --json. After "--" it is a file, so
  // analyze prints its table instead of JSON.
  ASSERT_EQ(test::RunCommand(
                "cd " + test::ShellQuote(dir_.File("")) + " && " + Cli() +
                    " analyze --no-converters --no-webp --no-avif --no-jxl --step 33 -- --json",
                &out),
            0);
  EXPECT_NE(out.find("Best choice:"), std::string::npos) << out;
  // Exit 1 with --json in the output shows that --help after "--" was taken as a missing file, not
  // as a request for help.
  ASSERT_EQ(test::RunCommand(
                "cd " + test::ShellQuote(dir_.File("")) + " && " + Cli() + " info -- --json --help",
                &out),
            1);
  EXPECT_NE(out.find("--json"), std::string::npos) << out;
}

TEST_F(AnalyzeCommand, RunsSharingAProgramFolderNeverMeet) {
  // Four pictures, each reduced (the converter reads the resized copy) and put through a
  // converter over three qualities, with the best result saved: at once they must give exactly
  // what they give one at a time.
  const std::string conv = test::Script(dir_, "conv", "sleep 0.05\ncp \"$1\" \"$2\"");
  Register("Copy", conv, "<InputFile> <OutputFile> <Quality>");
  std::vector<std::string> pictures;
  // Sizes differ by picture, and even and odd pictures use Blocks and Noise.
  for (int i = 0; i < 4; ++i) {
    pictures.push_back(test::WriteBmp(dir_.File("p" + std::to_string(i) + ".bmp"),
                                      test::Picture(64 + 8 * i, 48 + 6 * i, 24, [i](int x, int y) {
                                        return i % 2 ? test::Noise(x + i, y)
                                                     : test::Blocks(x + i, y);
                                      })));
  }
  const std::string options = " --json --step 33 --no-gif --no-png --max-size 40x30 --save ";
  // Builds one shell command that saves best<i> into folder and writes its stdout to out<i>.
  // stderr is thrown away.
  auto command = [&](int i, const std::string& folder) {
    return test::ShellQuote(PELMORA_CLI_PATH) + " analyze " + test::ShellQuote(pictures[i]) +
           options + test::ShellQuote(dir_.File(folder + "/best" + std::to_string(i))) + " > " +
           test::ShellQuote(dir_.File(folder + "/out" + std::to_string(i))) + " 2>/dev/null";
  };
  fs::create_directory(dir_.File("alone"));
  // Runs the four one at a time to get the reference outputs.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(test::RunCommand(command(i, "alone")), 0);
  for (const std::string round : {"together1", "together2"}) {
    fs::create_directory(dir_.File(round));
    std::string all;
    // Each command runs in the background. The shell's bare wait returns 0 whatever the jobs
    // return, so the comparisons below are the real check.
    for (int i = 0; i < 4; ++i) all += command(i, round) + " & ";
    ASSERT_EQ(test::RunCommand(all + "wait"), 0);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(round + " " + std::to_string(i));
      std::string expected = ReadWholeFile(dir_.File("alone/out" + std::to_string(i))).value_or("");
      // Rewrites the folder in the reference paths; 7 is the length of "/alone/".
      for (size_t at; (at = expected.find("/alone/")) != std::string::npos;)
        expected.replace(at, 7, "/" + round + "/");
      // The saved name best<i> has no extension, so the comparison reads best<i>.bmp.
      EXPECT_NE(expected.find("\"name\": \"Copy BMP_73\""), std::string::npos) << expected;
      EXPECT_EQ(ReadWholeFile(dir_.File(round + "/out" + std::to_string(i))), expected);
      EXPECT_EQ(ReadWholeFile(dir_.File(round + "/best" + std::to_string(i) + ".bmp")),
                ReadWholeFile(dir_.File("alone/best" + std::to_string(i) + ".bmp")));
    }
  }
  // Every run must remove its own work folder.
  EXPECT_TRUE(TmpImgEntries().empty());
}

TEST_F(AnalyzeCommand, AStartRemovesOnlyWorkFoldersWhoseOwnerIsGone) {
  ChildProcess ended;
  // true exits at once. Once it has been waited for, its id names a process that has ended, unlike
  // getpid(), which names this test.
  ASSERT_EQ(ended.Start({"true"}), 0);
  const std::string gone = "run-" + std::to_string(ended.Id()) + "-abcdef";
  ASSERT_EQ(WaitForProcess(ended, std::chrono::seconds(10)), WaitOutcome::Exited);
  const std::string living = "run-" + std::to_string(::getpid()) + "-ghijkl";
  const std::string tmp = home_.File("TmpImg/");
  // The gone folder also holds a nested hidden folder and files. mine and a loose Best.jpg do not
  // follow the run-<id>-<suffix> form.
  for (const std::string& folder : {gone, gone + "/.pelmora-x", living, std::string("mine")})
    fs::create_directories(tmp + folder);
  for (const std::string& file :
       {gone + "/Tmp40.bmp", gone + "/.pelmora-x/a.bmp", living + "/Best.jpg",
        std::string("mine/a"), std::string("Best.jpg")})
    std::ofstream(tmp + file) << "x";
  std::string out;
  ASSERT_EQ(
      Run(test::ShellQuote(blocks_) + " --no-converters --no-webp --no-avif --no-jxl --no-jpeg",
          &out),
      0)
      << Errors();
  // Only gone and everything in it are removed. The sort puts Best.jpg, mine and the run folder in
  // ASCII order.
  EXPECT_EQ(TmpImgEntries(), (std::vector<std::string>{"Best.jpg", "mine", living}));
  EXPECT_TRUE(fs::exists(tmp + living + "/Best.jpg"));
}

TEST_F(AnalyzeCommand, APathStartingWithADashReachesConvertersAsAFile) {
  // Like most programs, this converter takes a word starting with '-' for an option.
  const std::string conv =
      test::Script(dir_, "conv", "case \"$1\" in -*) exit 3;; esac\ncp \"$1\" \"$2\"");
  Register("Copy", conv, "<InputFile> <OutputFile>");
  fs::copy_file(blocks_, dir_.File("-blocks.bmp"));
  std::string out;
  // Run from the folder so that the bare name -blocks.bmp is given. --formats none leaves only the
  // converter.
  ASSERT_EQ(test::RunCommand("cd " + test::ShellQuote(dir_.path()) + " && " +
                                 test::ShellQuote(PELMORA_CLI_PATH) +
                                 " analyze -blocks.bmp --json --formats none 2>/dev/null",
                             &out),
            0);
  EXPECT_NE(
      out.find("{\"name\": \"Copy BMP\", \"quality\": null, \"size\": " +
               std::to_string(fs::file_size(blocks_)) + ", \"sizePercent\": 100, \"rgb\": 100"),
      std::string::npos)
      << out;
}

TEST_F(AnalyzeCommand, AnOutputFarLargerThanThePictureIsRefusedUnread) {
  // A real picture followed by gigabytes (a sparse file: nothing is written to disk).
  const std::string conv = test::Script(dir_, "conv", "cp \"$1\" \"$2\"\ntruncate -s 5G \"$2\"");
  Register("Huge", conv, "<InputFile> <OutputFile>");
  std::string out;
  ASSERT_EQ(Run(test::ShellQuote(blocks_) + " --json --formats none", &out), 0) << Errors();
  EXPECT_NE(
      out.find(
          "{\"name\": \"Huge BMP\", \"quality\": null, \"size\": 0, \"sizePercent\": 0, "
          "\"rgb\": null, \"gray\": null, \"ssim\": null, \"error\": \"R/W error: Huge bmp\"}"),
      std::string::npos)
      << out;
  EXPECT_NE(out.find("\"best\": {\"name\": \"Original\""), std::string::npos);
}

TEST_F(AnalyzeCommand, NamesOfAnyBytesGiveValidJsonAndSvg) {
  // A file name that is not UTF-8 and holds a control character; a converter whose name holds
  // markup characters and a control character.
  const std::string name = dir_.File(std::string("bad\xff\x01name.bmp"));
  fs::copy_file(blocks_, name);
  const std::string conv = test::Script(dir_, "conv", "cp \"$1\" \"$2\"");
  Register("A<&>\x02\"B", conv, "<InputFile> <OutputFile>");
  const std::string svg = dir_.File("graph.svg");
  std::string out;
  ASSERT_EQ(
      Run(test::ShellQuote(name) + " --json --formats none --plot " + test::ShellQuote(svg), &out),
      0)
      << Errors();
  EXPECT_TRUE(IsValidUtf8(out));
  std::ofstream(dir_.File("out.json")) << out;
  std::string checked;
  // The Python script parses both outputs and prints three lines. The first holds the JSON file
  // name, the whole 13-character name, and whether fileBytes percent-decodes to the raw name;
  // surrogateescape turns the argument back into those bytes. The second lists the candidate
  // names. The third holds the SVG text nodes containing "A<", which parse only if the markup was
  // escaped.
  ASSERT_EQ(test::RunCommand("/usr/bin/python3 -c \"import json,sys,urllib.parse,xml.dom.minidom;"
                             "d=json.load(open(sys.argv[1]));i=d['image'];"
                             "print(ascii(i['file'][-13:]), "
                             "urllib.parse.unquote_to_bytes(i['fileBytes'])==sys.argv[3].encode('"
                             "utf-8','surrogateescape'));"
                             "print(ascii([c['name'] for c in d['candidates']]));"
                             "t=xml.dom.minidom.parse(sys.argv[2]).getElementsByTagName('text');"
                             "print(ascii([n.firstChild.data for n in t if n.firstChild and 'A<' "
                             "in n.firstChild.data]))\" " +
                                 test::ShellQuote(dir_.File("out.json")) + " " +
                                 test::ShellQuote(svg) + " " + test::ShellQuote(name),
                             &checked),
            0)
      << out;
  // In the JSON name, \xff becomes U+FFFD and \x01 is kept. In the SVG, the \x02 of the converter
  // name becomes U+FFFD, because XML 1.0 does not allow that character.
  EXPECT_EQ(checked,
            "'bad\\ufffd\\x01name.bmp' True\n"
            "['A<&>\\x02\"B BMP']\n"
            "['A<&>\\ufffd\"B BMP']\n");
}

}  // namespace
}  // namespace pelmora

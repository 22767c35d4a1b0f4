// Converters whose output Pelmora reads through a decoder, and converters that read a lossless
// copy of the measured pixels: scripted fakes for every way a decode can fail, the copies in
// their three forms, and the real WebP, AVIF and JPEG XL programs when they are installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "analysis/analysis_fixtures.h"
#include "codecs/format_manager.h"
#include "platform/program_folder.h"

namespace pelmora {
namespace {

class DecodeAndInput : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = test::WriteBmp(dir_.File("image.bmp"), test::Picture(40, 30, 32, test::Noise));
    // What a decoder gives back: the same pixels as PPM, other pixels, another size, garbage.
    test::RgbImage same = test::ToRgb(*test::Picture(40, 30, 24, test::Noise));
    ASSERT_TRUE(test::WritePpm(samePpm_, same));
    test::RgbImage changed = same;
    for (size_t i = 0; i < changed.rgb.size(); i += 7) changed.rgb[i] ^= 0x10;
    ASSERT_TRUE(test::WritePpm(changedPpm_, changed));
    ASSERT_TRUE(test::WritePpm(otherPpm_, test::ToRgb(*test::Picture(41, 30, 24, test::Noise))));
    std::ofstream(garbagePpm_) << "P6\n40 30\n255\nnot nearly enough pixels";
  }
  std::string Exe(const std::string& name, const std::string& body) {
    return test::Script(dir_, name, body);
  }
  // An encoder that writes `bytes` bytes of anything into its output.
  ConverterEditor Encoder(const std::string& name, int bytes, const std::string& decode) {
    ConverterEditor editor = test::FakeConverter(
        name, Exe(name + "-enc.sh", "head -c " + std::to_string(bytes) + " /dev/zero > \"$2\""),
        "<InputFile> <OutputFile>", "fmt");
    editor.decode = decode;
    return editor;
  }
  void Run(Settings s) {
    session_.UseSettings(std::move(s));
    ASSERT_TRUE(session_.LoadImage1(image_));
    ASSERT_TRUE(session_.Analyze());
  }
  const CandidateRecord* Find(const std::string& name) const {
    for (const CandidateRecord& c : session_.Candidates())
      if (c.name == name) return &c;
    return nullptr;
  }
  test::ProgramHome home_;
  test::TempDir dir_;
  std::string image_;
  std::string samePpm_ = dir_.File("same.ppm"), changedPpm_ = dir_.File("changed.ppm");
  std::string otherPpm_ = dir_.File("other.ppm"), garbagePpm_ = dir_.File("garbage.ppm");
  test::SessionHost host_;
  AnalysisSession session_{host_};
};

TEST_F(DecodeAndInput, DecodedPixelsAreMeasuredAndTheEncodedSizeIsReported) {
  Settings s = test::QuietSettings();
  s.jobs = 1;  // the file names of a serial run (a parallel pass works in a folder of its own)
  s.userSimilarity = "90";
  const std::string seen = dir_.File("seen.txt");
  // The decoder is given the encoded file and a ".ppm" name (the template says ppm).
  const std::string decoder =
      Exe("dec.sh", "echo \"$1 $2\" > " + seen + "\ncp " + changedPpm_ + " \"$2\"");
  test::AddChecked(s, Encoder("Small", 900, decoder + " <OutputFile> <DecodedFile> --ppm"));
  Run(s);
  const CandidateRecord* small = Find("Small FMT");
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->error, "");
  EXPECT_EQ(small->size, 900u);  // the encoded file, not the decoded one
  ASSERT_TRUE(small->rgb && small->ssim);
  EXPECT_LT(*small->rgb, 100);
  EXPECT_GT(*small->rgb, 90);
  EXPECT_TRUE(small->accepted);
  EXPECT_EQ(session_.Display().bestChoice.text, "Small FMT");
  // The best file is the encoded output, with its own extension.
  EXPECT_EQ(session_.Best().BestExtension, ".fmt");
  EXPECT_EQ(FileSizeOf(session_.WorkFolderPath() + "Best.fmt"), 900);
  const std::string args = ReadWholeFile(seen).value_or("");
  EXPECT_EQ(args,
            session_.WorkFolderPath() + "Tmp40.fmt " + session_.WorkFolderPath() + "Dec40.ppm\n");
  EXPECT_FALSE(FileExists(session_.WorkFolderPath() + "Dec40.ppm"));  // removed after reading
}

TEST_F(DecodeAndInput, EveryDecodeFailureIsItsOwnError) {
  Settings s = test::QuietSettings();
  s.converterTimeout = 1;
  const auto copying = [&](const std::string& name, const std::string& file) {
    return Exe(name, "cp " + file + " \"$2\"") + " <OutputFile> <DecodedFile> ppm";
  };
  test::AddChecked(s, Encoder("Fails", 500,
                              Exe("fail.sh", "cp " + samePpm_ + " \"$2\"; exit 3") +
                                  " <OutputFile> <DecodedFile> ppm"));
  test::AddChecked(
      s, Encoder("Nothing", 500, Exe("nothing.sh", "true") + " <OutputFile> <DecodedFile>"));
  test::AddChecked(s, Encoder("Garbage", 500, copying("garbage.sh", garbagePpm_)));
  test::AddChecked(
      s, Encoder("Hangs", 500, Exe("hang.sh", "sleep 30") + " <OutputFile> <DecodedFile>"));
  test::AddChecked(
      s, Encoder("Missing", 500, dir_.File("no-such-decoder") + " <OutputFile> <DecodedFile>"));
  test::AddChecked(s, Encoder("Other", 500, copying("other.sh", otherPpm_)));
  test::AddChecked(s, Encoder("Good", 600, copying("good.sh", samePpm_)));
  Run(s);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Fails FMT", "Decode error: Fails fmt"},     {"Nothing FMT", "Decode error: Nothing fmt"},
      {"Garbage FMT", "Decode error: Garbage fmt"}, {"Hangs FMT", "Decode error: Hangs fmt"},
      {"Missing FMT", "Decode error: Missing fmt"}, {"Other FMT", "R/W error: Other fmt"}};
  for (const auto& [name, error] : expected) {
    const CandidateRecord* c = Find(name);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(c->error, error);
    EXPECT_FALSE(c->plotted);
    EXPECT_FALSE(c->accepted);
  }
  // Each failure has its "Errors.log" line, and the run went on to the good one.
  const std::string log = ReadWholeFile(ErrorsLogPath()).value_or("");
  for (const auto& [name, error] : expected) EXPECT_NE(log.find(error), std::string::npos) << error;
  const CandidateRecord* good = Find("Good FMT");
  ASSERT_NE(good, nullptr);
  EXPECT_EQ(good->error, "");
  EXPECT_EQ(good->rgb, 100);
  EXPECT_EQ(good->ssim, 1.0);
  EXPECT_EQ(session_.Display().bestChoice.text, "Good FMT");
}

TEST_F(DecodeAndInput, StopWhileTheDecoderRunsEndsItAndLogsNothing) {
  Settings s = test::QuietSettings();
  test::AddChecked(
      s, Encoder("Slow", 500, Exe("slow.sh", "sleep 30") + " <OutputFile> <DecodedFile>"));
  session_.UseSettings(s);
  ASSERT_TRUE(session_.LoadImage1(image_));
  int events = 0;
  host_.onEvents = [&] {
    if (host_.Title().find("Slow") != std::string::npos && ++events == 40) session_.Analyze();
  };
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(session_.Analyze());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(session_.Display().bestChoice.text, "Original");
  // The encoder had finished: the stop came while the decoder ran.
  const CandidateRecord* slow = Find("Slow FMT");
  ASSERT_NE(slow, nullptr);
  EXPECT_FALSE(slow->plotted);
  EXPECT_FALSE(FileExists(ErrorsLogPath()));
  EXPECT_EQ(session_.Display().lastError.text, "No errors");
}

TEST_F(DecodeAndInput, ListRefusesADecodeTemplateWithoutItsPlaceholders) {
  ConverterList list;
  test::SessionHost host;
  const std::string exe = Exe("enc.sh", "true");
  for (const char* decode : {"dec <OutputFile>", "dec <DecodedFile>", "<OutputFile> <DecodedFile>",
                             "dec <outputfile> <DecodedFile>"}) {
    ConverterEditor editor = test::FakeConverter("X", exe);
    editor.decode = decode;
    EXPECT_FALSE(list.Add(editor, AddMode::Interactive, &host)) << decode;
    EXPECT_EQ(host.messages.back(),
              "The values \"<OutputFile>\", \"<DecodedFile>\" should exists in decode parameters!");
  }
  ConverterEditor editor = test::FakeConverter("X", exe);
  editor.decode = "dec -q <OutputFile> -o <DecodedFile>";
  editor.input = ConverterInputForm::Png;
  ASSERT_TRUE(list.Add(editor, AddMode::Interactive, &host));
  EXPECT_EQ(list[0].info.Decode, editor.decode);
  EXPECT_EQ(list[0].info.Input, ConverterInputForm::Png);
  // Set keeps the new fields too, and refuses a bad template without changing the record.
  editor.input = ConverterInputForm::Bmp;
  editor.decode = "";
  ASSERT_TRUE(list.Set(0, editor, &host));
  EXPECT_EQ(list[0].info.Input, ConverterInputForm::Bmp);
  EXPECT_EQ(list[0].info.Decode, "");
  editor.decode = "dec <OutputFile>";
  EXPECT_FALSE(list.Set(0, editor, &host));
  EXPECT_EQ(list[0].info.Decode, "");
}

// The three lossless forms hold exactly the pixels measured (the reduction when Image 1 is
// reduced), are written once per run however many converters read them, and are gone after it.
TEST_F(DecodeAndInput, InputCopiesHoldTheMeasuredPixels) {
  Settings s = test::QuietSettings();
  s.autoResize = true;
  s.userMaxSizeIndex = 0;  // "Custom..."
  s.customMaxX = "30";
  s.customMaxY = "20";
  const std::string keep = dir_.File("kept");
  std::filesystem::create_directory(keep);
  const std::string runs = dir_.File("runs.txt");
  for (ConverterInputForm form :
       {ConverterInputForm::Ppm, ConverterInputForm::Png, ConverterInputForm::Bmp,
        ConverterInputForm::Ppm, ConverterInputForm::Original}) {
    const std::string word(InputFormWord(form));
    const std::string name = "Read" + std::to_string(s.converters.Count());
    ConverterEditor editor =
        test::FakeConverter(name, Exe(name + ".sh", "echo \"$1\" >> " + runs + "\ncp \"$1\" " +
                                                        keep + "/" + name + "\nexit 1"));
    editor.input = form;
    test::AddChecked(s, editor);
  }
  session_.UseSettings(s);
  ASSERT_TRUE(session_.LoadImage1(image_));
  ASSERT_TRUE(session_.Analyze());
  ASSERT_TRUE(session_.Reference().resized);
  const std::string work = session_.WorkFolderPath();
  std::istringstream in(ReadWholeFile(runs).value_or(""));
  std::vector<std::string> inputs;
  for (std::string line; std::getline(in, line);) inputs.push_back(line);
  // In a parallel run the converters start in any order.
  std::sort(inputs.begin(), inputs.end());
  EXPECT_EQ(inputs,
            (std::vector<std::string>{work + "Input.bmp", work + "Input.png", work + "Input.ppm",
                                      work + "Input.ppm", work + "TmpResize.bmp"}));
  for (const char* file : {"Input.ppm", "Input.png", "Input.bmp", "TmpResize.bmp"})
    EXPECT_FALSE(FileExists(work + file)) << file;

  // Every copy reads back as the reference: the reduction of Image 1.
  TpelImage reference;
  ASSERT_EQ(reference.LoadFromFile(keep + "/Read4"), ecNone);  // the original form: TmpResize.bmp
  const test::RgbImage expected = test::ToRgb(*reference.DibHandle());
  EXPECT_EQ(expected.width, session_.Reference().width);
  for (const char* copy : {"Read0", "Read1", "Read2", "Read3"}) {
    test::RgbImage pixels;
    ASSERT_TRUE(test::DecodeWithImageMagick(keep + "/" + copy, pixels)) << copy;
    EXPECT_EQ(test::MaxDifference(pixels, expected), 0) << copy;
  }
  // PPM, PNG and BMP by their signatures.
  EXPECT_EQ(ReadWholeFile(keep + "/Read0").value_or("").substr(0, 2), "P6");
  EXPECT_EQ(ReadWholeFile(keep + "/Read1").value_or("").substr(1, 3), "PNG");
  EXPECT_EQ(ReadWholeFile(keep + "/Read2").value_or("").substr(0, 2), "BM");
}

// The formats without a reader here, through their real encoders and decoders.
TEST(RealDecoders, WebpAvifAndJpegXlAreMeasured) {
  test::ProgramHome home;
  test::ScopedEnv path("PATH", "/usr/bin:/bin");
  test::SessionHost host;
  AnalysisSession session(host);
  session.LoadSettingsFile(SettingsFilePath());  // the default set
  Settings s = session.settings();
  s.jpgCheck = s.gifCheck = false;
  s.stepIndex = 8;  // 40, 73, 100
  s.switchTo1 = s.switchTo2 = false;
  std::vector<std::string> wanted;
  for (size_t i = 0; i < s.converters.Count(); ++i) {
    const TConverterInfo& info = s.converters[i].info;
    const bool modern = !info.Decode.empty();
    s.converters.SetChecked(i, modern && ConverterProgramsFound(info));
    if (modern && !ConverterProgramsFound(info))
      std::cout << "[  SKIPPED ] " << info.Name << ": " << info.FileName << " or " << info.Decode
                << " not installed\n";
    if (s.converters[i].checked) wanted.push_back(info.Name);
  }
  if (wanted.empty()) GTEST_SKIP() << "none of cwebp/dwebp, avifenc/avifdec, cjxl/djxl installed";
  session.UseSettings(s);
  ASSERT_TRUE(session.LoadImage1(test::DataPath("analysis/chelsea.bmp")));
  ASSERT_TRUE(session.Analyze());
  for (const std::string& name : wanted) {
    std::vector<const CandidateRecord*> results;
    for (const CandidateRecord& c : session.Candidates())
      if (c.name.rfind(name + " ", 0) == 0) results.push_back(&c);
    ASSERT_EQ(results.size(), 3u) << name;
    for (const CandidateRecord* c : results) {
      EXPECT_EQ(c->error, "") << c->name;
      ASSERT_TRUE(c->rgb && c->ssim) << c->name;
      EXPECT_GT(*c->rgb, 85) << c->name;
      EXPECT_GT(*c->ssim, 0.5) << c->name;
      EXPECT_TRUE(c->plotted) << c->name;
    }
    // Higher quality: closer in SSIM and no smaller.
    EXPECT_LT(*results[0]->ssim, *results[2]->ssim) << name;
    EXPECT_LT(results[0]->size, results[2]->size) << name;
  }
  EXPECT_FALSE(FileExists(ErrorsLogPath()));
}

}  // namespace
}  // namespace pelmora

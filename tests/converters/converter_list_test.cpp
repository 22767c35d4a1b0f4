// The converter record and list: stored names and extensions, the case-sensitive placeholder
// check, the two colour cycles, Add/Set/Delete and their messages, and the default set.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "converters/converter_colors.h"
#include "converters/converter_list.h"
#include "support/recording_host.h"

namespace pelmora {
namespace {

// Creates an executable script named "conv" in a temporary folder, so that converters pointing at
// it pass the existence check. host_ collects every message shown to the user.
class ConverterListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    exe_ = dir_.File("conv");
    std::ofstream(exe_) << "#!/bin/sh\n";
    ::chmod(exe_.c_str(), 0755);
  }
  ConverterEditor Editor(const std::string& name,
                         const std::string& params = "<InputFile> <OutputFile>",
                         uint32_t color = kNoColor) {
    // The fields follow ConverterEditor's order: name, extension "jpg", program, parameters,
    // colour, input form, and an empty last field.
    return {name, "jpg", exe_, params, color, ConverterInputForm::Original, ""};
  }
  test::TempDir dir_;
  std::string exe_;
  test::RecordingHost host_;
};

TEST_F(ConverterListTest, RecordRules) {
  // Spaces become underscores one for one, so two spaces give "__". Only an empty name becomes
  // "UnNamed".
  EXPECT_EQ(StoredConverterName("My conv"), "My_conv");
  EXPECT_EQ(StoredConverterName(""), "UnNamed");
  EXPECT_EQ(StoredConverterName("  "), "__");
  ConverterList list;
  ASSERT_TRUE(list.Add({"My conv", "JPG", exe_, "<InputFile> <OutputFile> <Quality>", kNoColor,
                        ConverterInputForm::Original, ""},
                       AddMode::Interactive, &host_));
  EXPECT_EQ(list[0].info.Name, "My_conv");
  // The extension is stored in lower case, but Caption shows it in upper case.
  EXPECT_EQ(list[0].info.Extension, "jpg");
  EXPECT_EQ(list[0].Caption(), "My_conv JPG");
  EXPECT_FALSE(list[0].checked);
  // The quality is appended as "_70" only because the parameters contain <Quality>. The "IM"
  // converter below has none, so its result name has no suffix.
  EXPECT_EQ(ConverterResultName(list[0].info, 70), "My_conv JPG_70");
  list.Delete(0);
  ASSERT_TRUE(list.Add(Editor("IM"), AddMode::Interactive, &host_));
  EXPECT_EQ(ConverterResultName(list[0].info, 70), "IM JPG");
}

// HasRequiredPlaceholders matches letter case, unlike substitution. "<quality>" in lower case
// still passes the required check but does not count as a quality placeholder.
TEST_F(ConverterListTest, PlaceholdersAreCheckedWithLetterCase) {
  struct Case {
    const char* params;
    bool ok, quality;
  };
  const Case cases[] = {
      {"<InputFile> -o <OutputFile>", true, false},
      {"<inputfile> -o <OutputFile>", false, false},
      {"<InputFile> -o <OUTPUTFILE>", false, false},
      {"<InputFile>", false, false},
      {"-q <Quality> <OutputFile> <InputFile>", true, true},
      {"-q <quality> <OutputFile> <InputFile>", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HasRequiredPlaceholders(c.params), c.ok) << c.params;
    EXPECT_EQ(HasQualityPlaceholder(c.params), c.quality) << c.params;
  }
  ConverterList list;
  ASSERT_TRUE(list.Add(Editor("A"), AddMode::Interactive, &host_));
  // The rejected Add and the rejected Set each leave the list as it was and each add one message.
  EXPECT_FALSE(list.Add(Editor("B", "<inputfile> -o <OutputFile>"), AddMode::Interactive, &host_));
  EXPECT_FALSE(list.Set(0, Editor("B", "<inputfile> -o <OutputFile>"), &host_));
  EXPECT_EQ(list.Count(), 1u);
  EXPECT_EQ(list[0].info.Name, "A");
  const std::string message =
      "The values \"<InputFile>\", \"<OutputFile>\" should exists in parameters!";
  EXPECT_EQ(host_.messages, (std::vector<std::string>{message, message}));
}

TEST_F(ConverterListTest, ColourCycles) {
  // The tables of both cycles; they differ at 2 and 3.
  const uint32_t add[] = {0xFF0000, 0x008000, 0x0000FF, 0x800000, 0x008080,
                          0x800080, 0x000080, 0x808000, 0,        0};
  const uint32_t set[] = {0xFF0000, 0x008000, 0x800000, 0x808080, 0x008080,
                          0x800080, 0x000080, 0x808000, 0,        0};
  // AddCycleColor and SetCycleColor give the same values except at positions 2 and 3, and both
  // give 0 from position 8 on.
  for (size_t n = 0; n < 10; ++n) {
    EXPECT_EQ(AddCycleColor(n), add[n]) << n;
    EXPECT_EQ(SetCycleColor(n), set[n]) << n;
  }
  ConverterList list;
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(list.Add(Editor("C" + std::to_string(i)), AddMode::Interactive, &host_));
  // Each Add without a chosen colour takes AddCycleColor of the current count, so the ninth and
  // tenth get 0.
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(list[i].info.Color, add[i]) << i;  // 9th on: black

  ConverterList two;
  two.Add(Editor("A"), AddMode::Interactive, &host_);
  two.Add(Editor("B"), AddMode::Interactive, &host_);
  // The copy is independent: adding to it leaves `two` with two items.
  ConverterList copy = two;
  copy.Add(Editor("C"), AddMode::Interactive, &host_);
  EXPECT_EQ(copy[2].info.Color, 0x0000FFu);  // Add with two listed: red
  two.Set(1, Editor("B"), &host_);
  EXPECT_EQ(two[1].info.Color, 0x800000u);  // Set with two listed: navy
  copy.Set(0, Editor("A"), &host_);
  EXPECT_EQ(copy[0].info.Color, 0x808080u);  // Set with three listed: gray
  copy.Add(Editor("C"), AddMode::Interactive, &host_);
  EXPECT_EQ(copy[3].info.Color, 0x0000FFu);  // same name as the last item: its colour
  copy.Add(Editor("D", "<InputFile> <OutputFile>", 0x00ABCD), AddMode::Interactive, &host_);
  EXPECT_EQ(copy[4].info.Color, 0x00ABCDu);  // a chosen colour wins
}

// A missing program is refused when adding interactively. At start-up it is kept but switched off,
// with a different message.
TEST_F(ConverterListTest, AddSetDeleteAndTheirMessages) {
  ConverterList list;
  std::vector<uint32_t> seriesColors;
  const AddSeriesFunction addSeries = [&](uint32_t color) {
    seriesColors.push_back(color);
    return static_cast<uint16_t>(seriesColors.size());
  };
  ConverterEditor missing = Editor("M");
  missing.fileName = dir_.File("no-such-program");
  EXPECT_FALSE(list.Add(missing, AddMode::Interactive, &host_, addSeries));
  // The StartUp Add returns true and creates the record unchecked.
  EXPECT_TRUE(list.Add(missing, AddMode::StartUp, &host_, addSeries));
  EXPECT_FALSE(list[0].checked);
  EXPECT_EQ(host_.messages,
            (std::vector<std::string>{"The file \"" + missing.fileName + "\" is not exists!",
                                      "The file \"" + missing.fileName +
                                          "\" is not exists. Converter is switched off."}));
  host_.messages.clear();

  // Indexes -1 and 1 both lie outside the one-item list.
  EXPECT_FALSE(list.Set(-1, Editor("X"), &host_));
  EXPECT_FALSE(list.Set(1, Editor("X"), &host_));
  EXPECT_FALSE(list.Set(0, missing, &host_));
  EXPECT_EQ(host_.messages,
            (std::vector<std::string>{"No selected item!", "No selected item!",
                                      "The file \"" + missing.fileName + "\" is not exists!"}));

  // Three Sets with "<Quality>" make three series; only the last is the record's.
  list.SetChecked(0, true);
  // Each Set whose parameters hold <Quality> calls addSeries, and SeriesIndex takes the value it
  // returns: the third call returns 3.
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(
        list.Set(0, Editor("Q", "<InputFile> <OutputFile> -q <Quality>"), &host_, addSeries));
  EXPECT_EQ(seriesColors.size(), 3u);
  EXPECT_EQ(list[0].info.SeriesIndex, 3);
  EXPECT_TRUE(list[0].checked);  // Set keeps the mark
  // Without "<Quality>" the series stays as it was.
  ASSERT_TRUE(list.Set(0, Editor("Q"), &host_, addSeries));
  EXPECT_EQ(list[0].info.SeriesIndex, 3);
  EXPECT_EQ(seriesColors.size(), 3u);

  // An index past the end is ignored.
  list.Delete(5);
  EXPECT_EQ(list.Count(), 1u);
  list.Delete(0);
  EXPECT_TRUE(list.Empty());
}

TEST_F(ConverterListTest, DefaultSetIsCheckedExactlyWhenFound) {
  // PATH holds only the temporary folder, which contains "conv" and "cjpeg" and nothing else the
  // defaults look for.
  test::ScopedEnv path("PATH", dir_.path().string());
  // A "cjpeg" on PATH, no "convert".
  const std::string cjpeg = dir_.File("cjpeg");
  std::ofstream(cjpeg) << "#!/bin/sh\n";
  ::chmod(cjpeg.c_str(), 0755);
  ConverterList list;
  AddDefaultConverters(list, &host_);
  ASSERT_EQ(list.Count(), 7u);
  EXPECT_EQ(list[0].info.Parameters, "<InputFile> -quality <Quality> <OutputFile>");
  EXPECT_EQ(list[1].info.Parameters, "<InputFile> -colors 256 <OutputFile>");
  EXPECT_EQ(list[2].info.Parameters, "<InputFile> <OutputFile>");
  EXPECT_EQ(list[3].info.Parameters,
            "-quality <Quality> -optimize -outfile <OutputFile> <InputFile>");
  // Only the fourth default, the one whose parameters match cjpeg's, is switched on.
  EXPECT_FALSE(list[0].checked || list[1].checked || list[2].checked);
  EXPECT_TRUE(list[3].checked);
  EXPECT_EQ(list.CheckedConverters().size(), 1u);
  // One message for each default whose program is missing, as listed in the comment.
  EXPECT_EQ(host_.messages.size(), 6u);  // convert three times, cwebp, avifenc, cjxl
  // An encoder found without its decoder stays off, without a message of its own.
  const std::string cwebp = dir_.File("cwebp");
  std::ofstream(cwebp) << "#!/bin/sh\n";
  ::chmod(cwebp.c_str(), 0755);
  ConverterList again;
  // A null host is accepted, and no messages are shown.
  AddDefaultConverters(again, nullptr);
  EXPECT_FALSE(again[4].checked);
  EXPECT_FALSE(ConverterProgramsFound(again[4].info));
  // A bare name is found through PATH, which here is the temporary folder.
  EXPECT_TRUE(ConverterExecutableExists("conv"));
  EXPECT_TRUE(ConverterExecutableExists(exe_));
}

TEST_F(ConverterListTest, BareNamesAreLookedUpOnPathOnly) {
  const std::filesystem::path old = std::filesystem::current_path();
  // The working folder is switched to the one holding "conv", so a lookup in the current folder
  // would find it.
  std::filesystem::current_path(dir_.path());
  {
    test::ScopedEnv path("PATH", "/nonexistent");
    EXPECT_FALSE(ConverterExecutableExists("conv"));   // not from the current folder
    EXPECT_TRUE(ConverterExecutableExists("./conv"));  // a path is a path
  }
  // The working folder is restored after the checks. EXPECT failures do not return early, so this
  // line always runs.
  std::filesystem::current_path(old);
}

}  // namespace
}  // namespace pelmora

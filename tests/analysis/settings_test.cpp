// The settings file: first-start values, read defaults of present sections, the converter
// section, writing every key while keeping the rest of the file, and the rule that finds the
// program's folders.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "analysis/settings.h"
#include "platform/file_util.h"
#include "platform/ini_file.h"
#include "platform/program_folder.h"
#include "support/recording_host.h"

namespace pelmora {
namespace {

// Writes in binary mode, so the text reaches the file byte for byte. The temporary stream is
// flushed and closed at the end of the statement.
void Put(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// An executable shell script (a stand-in converter that only has to exist).
std::string MakeScript(const test::TempDir& dir, const std::string& name) {
  const std::string path = dir.File(name);
  // The script does nothing and exits 0. The chmod to 0755 that follows makes it executable, which
  // the converter existence checks require.
  Put(path, "#!/bin/sh\nexit 0\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

// Without a settings file, LoadProgramSettings makes the TmpImg folder and returns the first-start
// values, including seven default converters with fixed captions and colours.
TEST(Settings, FirstStartWithoutAFile) {
  test::ProgramHome home;
  // Only /usr/bin on PATH: ImageMagick's and libjpeg-turbo's programs as Debian installs them.
  test::ScopedEnv path("PATH", "/usr/bin");
  test::RecordingHost host;
  const Settings s = LoadProgramSettings(&host);
  EXPECT_TRUE(DirectoryExists(home.File("TmpImg")));
  EXPECT_FALSE(s.windowPositionStored);
  EXPECT_EQ(s.width, 572);
  EXPECT_EQ(s.height, 387);
  EXPECT_EQ(s.openDialogFilterIndex, 15);
  EXPECT_FALSE(s.pngCheck);
  EXPECT_TRUE(s.webpCheck && s.avifCheck && s.jxlCheck);
  EXPECT_EQ(s.formatQualities, QualityChoice::Search);
  EXPECT_EQ(s.effort, EncoderEffort{});
  EXPECT_EQ(s.metadata, MetadataChoice::Keep);
  EXPECT_EQ(s.jpgUserQuality, 40);
  EXPECT_EQ(s.userSimilarity, "99");
  EXPECT_EQ(s.converterTimeout, 120);
  ASSERT_EQ(s.converters.Count(), 7u);
  const char* captions[] = {"IM JPG",     "IM GIF",       "IM PNG",  "cjpeg JPG",
                            "cwebp WEBP", "avifenc AVIF", "cjxl JXL"};
  const uint32_t colors[] = {0x009CFF, 0x009CFF, 0x009CFF, 0xFF0000, 0x00A000, 0x800080, 0x0000FF};
  // Counts the default converters whose executable is not found on PATH. The host must receive
  // exactly one message per such converter.
  size_t missing = 0;
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(s.converters[i].Caption(), captions[i]);
    EXPECT_EQ(s.converters[i].info.Color, colors[i]);
    // WebP, AVIF and JPEG XL are coded in process: their tools' entries start switched off.
    EXPECT_EQ(s.converters[i].checked, i < 4 && ConverterProgramsFound(s.converters[i].info));
    if (!ConverterExecutableExists(s.converters[i].info.FileName)) ++missing;
  }
  // cjpeg reads a PPM copy; the three modern formats come back through their decoders.
  EXPECT_EQ(s.converters[3].info.Input, ConverterInputForm::Ppm);
  EXPECT_EQ(s.converters[4].info.Decode, "dwebp -quiet <OutputFile> -ppm -o <DecodedFile>");
  EXPECT_EQ(s.converters[5].info.Decode, "avifdec -d 8 <OutputFile> <DecodedFile>");
  EXPECT_EQ(s.converters[6].info.Decode, "djxl <OutputFile> <DecodedFile>");
  EXPECT_EQ(host.messages.size(), missing);
}

// PATH points at the empty program home, so nothing is found. All seven converters start unchecked
// and each gives one "switched off" message; entry 0 names convert and entry 3 names cjpeg.
TEST(Settings, FirstStartWithoutTheConverterProgramsSwitchesThemOff) {
  test::ProgramHome home;
  test::ScopedEnv path("PATH", home.dir().path().string());  // nothing to find there
  test::RecordingHost host;
  const Settings s = LoadProgramSettings(&host);
  ASSERT_EQ(s.converters.Count(), 7u);
  for (size_t i = 0; i < 7; ++i) EXPECT_FALSE(s.converters[i].checked);
  ASSERT_EQ(host.messages.size(), 7u);
  EXPECT_EQ(host.messages[0], "The file \"convert\" is not exists. Converter is switched off.");
  EXPECT_EQ(host.messages[3], "The file \"cjpeg\" is not exists. Converter is switched off.");
}

// Every section is present but keys are missing or unreadable, so the read defaults apply, and
// some differ from the first-start ones. "0x20" is read as hexadecimal 32. The unreadable Top, the
// unreadable similarity, the zero timeout and the negative jobs fall back to 188, "99", 120 and 0.
// A present [Converters] with a count of 0 yields no converters.
TEST(Settings, PresentSectionsUseTheReadDefaults) {
  test::ProgramHome home;
  Put(SettingsFilePath(),
      "[Main]\nLeft=0x20\nTop=junk\n"
      "[Analyze]\nUserSimilarity=abc\n"
      "[Options]\nConverterTimeout=0\nJobs=-3\n"
      "[OpenDialog]\n"
      "[SaveDialog]\nDir=/saved\n"
      "[Batch]\n"
      "[Converters]\nConvertersCount=0\n");
  const Settings s = LoadSettings(SettingsFilePath());
  EXPECT_TRUE(s.windowPositionStored);
  EXPECT_EQ(s.windowState, "wsNormal");
  EXPECT_EQ(s.left, 32);
  EXPECT_EQ(s.top, 188);
  EXPECT_EQ(s.width, 572);
  EXPECT_EQ(s.height, 278);  // the read default, not the first-start 387
  EXPECT_TRUE(s.pngCheck);   // unlike the first start
  EXPECT_EQ(s.jpgUserQuality, 90);
  EXPECT_EQ(s.userSimilarity, "99");
  EXPECT_EQ(s.stepIndex, 2);
  EXPECT_EQ(s.converterTimeout, 120);
  EXPECT_EQ(s.jobs, 0);  // every core
  EXPECT_EQ(s.openDialogFilterIndex, 0);
  // The save dialog folder is read only because an [OpenDialog] section exists; the next test
  // shows the opposite case.
  EXPECT_EQ(s.saveDialogDir, "/saved");  // read because [OpenDialog] exists
  EXPECT_EQ(s.outputFolder, "/tmp");
  EXPECT_TRUE(s.fitSize);               // [View] absent: the first-start value
  EXPECT_EQ(s.converters.Count(), 0u);  // the section exists: no default set
}

// For a maximized window the position counts as not stored, and Left and Width take 240 and 572
// despite the keys. An unknown state becomes wsNormal and keeps Left, and wsMinimized also keeps
// Left.
TEST(Settings, WindowStatesAndTheSaveDialogRule) {
  test::ProgramHome home;
  Put(SettingsFilePath(),
      "[Main]\nWindowState=wsMaximized\nLeft=5\nWidth=900\n[SaveDialog]\nDir=/x\n");
  Settings s = LoadSettings(SettingsFilePath());
  EXPECT_EQ(s.windowState, "wsMaximized");
  EXPECT_FALSE(s.windowPositionStored);
  EXPECT_EQ(s.left, 240);
  EXPECT_EQ(s.width, 572);
  EXPECT_EQ(s.saveDialogDir, "");  // no [OpenDialog]: not read

  Put(SettingsFilePath(), "[Main]\nWindowState=fullscreen\nLeft=5\n");
  s = LoadSettings(SettingsFilePath());
  EXPECT_EQ(s.windowState, "wsNormal");
  EXPECT_EQ(s.left, 5);
  Put(SettingsFilePath(), "[Main]\nWindowState=wsMinimized\nLeft=6\n");
  s = LoadSettings(SettingsFilePath());
  EXPECT_EQ(s.windowState, "wsMinimized");
  EXPECT_EQ(s.left, 6);
}

TEST(Settings, ConverterSection) {
  test::ProgramHome home;
  const std::string conv = MakeScript(home.dir(), "conv");
  // Five entries, but the count says two; a third list shows the refused template and the
  // missing program.
  std::string text = "[Converters]\nConvertersCount=2\n";
  // Writes five identical entries. Only the first two are read because ConvertersCount is 2.
  for (int i = 1; i <= 5; ++i) {
    const std::string n = std::to_string(i);
    text += "Name" + n + "=My conv\nExtension" + n + "=JPG\nFileName" + n + "=" + conv +
            "\nParameters" + n + "=<InputFile> <OutputFile> <Quality>\nColor" + n +
            "=-16777201\nChecked" + n + "=1\n";
  }
  Put(SettingsFilePath(), text);
  int series = 0;
  test::RecordingHost host;
  // The callback returns 1, 2, ... in call order, and the second entry must carry SeriesIndex 2.
  // Spaces in a name become underscores and the extension is lowercased. The stored colour value
  // is not taken as a colour, so the first entry gets the Add cycle's first colour and the second,
  // with the same name, reuses it.
  Settings s = LoadSettings(SettingsFilePath(), &host, [&](uint32_t) { return ++series; });
  ASSERT_EQ(s.converters.Count(), 2u);
  EXPECT_EQ(s.converters[0].info.Name, "My_conv");
  EXPECT_EQ(s.converters[0].info.Extension, "jpg");
  EXPECT_EQ(s.converters[0].Caption(), "My_conv JPG");
  EXPECT_EQ(s.converters[0].info.Color, 0xFF0000u);  // no colour: the Add cycle at 0
  EXPECT_EQ(s.converters[1].info.Color, 0xFF0000u);  // same name as the last: its colour
  EXPECT_EQ(s.converters[1].info.SeriesIndex, 2);
  EXPECT_TRUE(s.converters[0].checked);
  EXPECT_TRUE(host.messages.empty());

  // Entry 1 writes the input placeholder in lower case, so it fails the template check and is
  // skipped with a message. Entry 2's program does not exist, so it is kept but unchecked with a
  // message. Entry 3 keeps its own Checked=0 and its hexadecimal colour.
  Put(SettingsFilePath(),
      "[Converters]\nConvertersCount=3\n"
      "Name1=Bad\nFileName1=" +
          conv +
          "\nParameters1=<inputfile> -o <OutputFile>\nChecked1=1\n"
          "Name2=Gone\nFileName2=/no/such/program\nParameters2=<InputFile> "
          "<OutputFile>\nChecked2=1\n"
          "Name3=Good\nFileName3=" +
          conv +
          "\nParameters3=<InputFile> <OutputFile>\nChecked3=0\n"
          "Color3=0x00FF00\n");
  host.messages.clear();
  s = LoadSettings(SettingsFilePath(), &host);
  ASSERT_EQ(s.converters.Count(), 2u);  // the bad template is skipped
  // Because the first entry was skipped, the former entry 2 moves to index 0 and the former entry
  // 3 to index 1.
  EXPECT_EQ(s.converters[0].info.Name, "Gone");
  EXPECT_FALSE(s.converters[0].checked);  // "Checked2=1" does not count without the program
  EXPECT_EQ(s.converters[0].info.Extension, "jpg");  // read default
  EXPECT_EQ(s.converters[1].info.Name, "Good");
  EXPECT_FALSE(s.converters[1].checked);  // its own mark, not the skipped entry's
  EXPECT_EQ(s.converters[1].info.Color, 0x00FF00u);
  ASSERT_EQ(host.messages.size(), 2u);
  EXPECT_EQ(host.messages[0],
            "The values \"<InputFile>\", \"<OutputFile>\" should exists in parameters!");
  EXPECT_EQ(host.messages[1],
            "The file \"/no/such/program\" is not exists. Converter is switched off.");
}

// A count of two billion with only one entry written gives one converter and no message, so the
// loop does not stop over the absent entries.
TEST(Settings, AHugeCountReadsOnlyTheEntriesThatAreThere) {
  test::ProgramHome home;
  const std::string conv = MakeScript(home.dir(), "conv");
  Put(SettingsFilePath(), "[Converters]\nConvertersCount=2000000000\nName1=A\nFileName1=" + conv +
                              "\nParameters1=<InputFile> <OutputFile>\n");
  test::RecordingHost host;
  const Settings s = LoadSettings(SettingsFilePath(), &host);
  EXPECT_EQ(s.converters.Count(), 1u);
  EXPECT_TRUE(host.messages.empty());
}

TEST(Settings, TheConverterCountIsCappedWithOneMessage) {
  // A huge count and an entry far past the cap: one message names the cap, the entries in
  // between (none of their keys written) are passed over, and only the cap's worth is read.
  test::ProgramHome home;
  const std::string conv = MakeScript(home.dir(), "conv");
  std::string text = "[Converters]\nConvertersCount=2147483647\nName1=A\nFileName1=" + conv +
                     "\nParameters1=<InputFile> <OutputFile>\nName1000=B\nFileName1000=" + conv +
                     "\nParameters1000=<InputFile> <OutputFile>\nName1000000=C\n";
  Put(SettingsFilePath(), text);
  test::RecordingHost host;
  const Settings s = LoadSettings(SettingsFilePath(), &host);
  // Entries 1 and 1000 are read, with 1000 the last inside the cap. Name1000000, beyond the cap,
  // is not read, and exactly one message names the cap.
  ASSERT_EQ(s.converters.Count(), 2u);
  EXPECT_EQ(s.converters[1].info.Name, "B");
  EXPECT_EQ(
      host.messages,
      (std::vector<std::string>{"Only the first 1000 converters of the settings file are read."}));
}

// Every field is given a non-default value and the settings are saved and reloaded. The untrimmed
// " 640 " and the unparsable "abc" come back verbatim. "99.50" comes back as "99.5", both in the
// loaded settings and in the file.
TEST(Settings, SaveWritesEveryKeyAndReadsBackTheSame) {
  test::ProgramHome home;
  const std::string conv = MakeScript(home.dir(), "conv");
  Settings s;
  s.windowPositionStored = true;
  s.left = -3;
  s.top = 44;
  s.width = 800;
  s.height = 600;
  s.openDialogDir = "/pics";
  s.saveDialogDir = "/out put";
  s.openDialogFilterIndex = 3;
  s.stepIndex = 8;
  s.xAxisIndex = 0;
  s.yAxisIndex = 2;
  s.jpgCheck = false;
  s.pngCheck = true;
  s.labels = true;
  s.jpgVar = false;
  s.jpgUserQuality = 77;
  s.userSimilarity = "99.50";
  s.fitSize = false;
  s.singularView = true;
  s.clAnalyze = false;
  s.userMaxSizeIndex = 0;
  s.customMaxX = " 640 ";
  s.customTargetY = "abc";
  s.autoSize = false;
  s.interpolation = 3;
  s.aspectRatio = 2;
  s.fileSizeGain = "10";
  s.converterTimeout = 7;
  s.jobs = 3;
  s.inputFolder = "/in";
  s.outputFolder = "/out";
  s.batchFilterIndex = 2;
  s.autoscroll = false;
  ASSERT_TRUE(s.converters.Add(
      {"One", "png", conv, "<InputFile> <OutputFile>", 0x123456, ConverterInputForm::Original, ""},
      AddMode::Interactive, nullptr));
  // This converter is added with kNoColor. After the round trip its colour must equal whatever
  // colour the settings held before saving.
  ASSERT_TRUE(s.converters.Add({"Two", "gif", conv, "\"<InputFile>\" '<OutputFile>'", kNoColor,
                                ConverterInputForm::Original, ""},
                               AddMode::Interactive, nullptr));
  // Marks the second converter checked, so the round trip must carry a checked flag that differs
  // between the entries.
  s.converters.SetChecked(1, true);
  ASSERT_TRUE(SaveSettings(SettingsFilePath(), s));

  const Settings r = LoadSettings(SettingsFilePath());
  EXPECT_TRUE(r.windowPositionStored);
  EXPECT_EQ(std::tie(r.left, r.top, r.width, r.height), std::tie(s.left, s.top, s.width, s.height));
  EXPECT_EQ(r.openDialogDir, s.openDialogDir);
  EXPECT_EQ(r.saveDialogDir, s.saveDialogDir);
  EXPECT_EQ(r.openDialogFilterIndex, 3);
  EXPECT_EQ(std::tie(r.stepIndex, r.xAxisIndex, r.yAxisIndex),
            std::tie(s.stepIndex, s.xAxisIndex, s.yAxisIndex));
  EXPECT_EQ(
      std::tie(r.jpgCheck, r.gifCheck, r.pngCheck, r.labels, r.otherLabels, r.im2Check, r.jpgVar),
      std::tie(s.jpgCheck, s.gifCheck, s.pngCheck, s.labels, s.otherLabels, s.im2Check, s.jpgVar));
  EXPECT_EQ(r.jpgUserQuality, 77);
  EXPECT_EQ(r.userSimilarity, "99.5");
  EXPECT_EQ(std::tie(r.singularView, r.fitSize), std::tie(s.singularView, s.fitSize));
  EXPECT_FALSE(r.clAnalyze);
  EXPECT_EQ(r.userMaxSizeIndex, 0);
  EXPECT_EQ(r.customMaxX, " 640 ");
  EXPECT_EQ(r.customTargetY, "abc");
  EXPECT_FALSE(r.autoSize);
  EXPECT_EQ(std::tie(r.interpolation, r.aspectRatio), std::tie(s.interpolation, s.aspectRatio));
  EXPECT_EQ(r.fileSizeGain, "10");
  EXPECT_EQ(r.converterTimeout, 7);
  EXPECT_EQ(r.jobs, 3);
  EXPECT_EQ(std::tie(r.inputFolder, r.outputFolder), std::tie(s.inputFolder, s.outputFolder));
  EXPECT_EQ(r.batchFilterIndex, 2);
  EXPECT_FALSE(r.autoscroll);
  ASSERT_EQ(r.converters.Count(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(r.converters[i].info.Name, s.converters[i].info.Name);
    EXPECT_EQ(r.converters[i].info.Parameters, s.converters[i].info.Parameters);
    EXPECT_EQ(r.converters[i].info.Color, s.converters[i].info.Color);
    EXPECT_EQ(r.converters[i].checked, s.converters[i].checked);
  }
  // Reads the raw file: the colour 0x123456 is written as the decimal 1193046.
  const IniFile ini(SettingsFilePath());
  EXPECT_EQ(ini.ReadString("Converters", "Color1", ""), "1193046");
  EXPECT_EQ(ini.ReadString("Analyze", "UserSimilarity", ""), "99.5");
}

// The file starts with a comment line and also holds an unknown key, seven converters and an extra
// section. Two converters are deleted and an invalid similarity is set before saving.
TEST(Settings, SavingAShorterListKeepsOldKeysAndUnknownLines) {
  test::ProgramHome home;
  const std::string conv = MakeScript(home.dir(), "conv");
  std::string text =
      "; mine\n[Analyze]\nUserSimilarity=97\nFuture=1\n[Converters]\nConvertersCount=7\n";
  for (int i = 1; i <= 7; ++i) {
    const std::string n = std::to_string(i);
    text += "Name" + n + "=C" + n + "\nExtension" + n + "=jpg\nFileName" + n + "=" + conv +
            "\nParameters" + n + "=<InputFile> <OutputFile>\nColor" + n + "=0\nChecked" + n +
            "=1\n";
  }
  text += "[Extra]\nKey=value\n";
  Put(SettingsFilePath(), text);
  test::RecordingHost host;
  Settings s = LoadSettings(SettingsFilePath(), &host);
  ASSERT_EQ(s.converters.Count(), 7u);
  s.converters.Delete(6);
  s.converters.Delete(5);
  s.userSimilarity = "abc";  // typed into the edit: not written, the old value stays
  ASSERT_TRUE(SaveSettings(SettingsFilePath(), s, &host));
  // The invalid similarity gives one message, without the "Switched to" tail seen during a run,
  // and the file keeps the old 97.
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], "User similarity = \"abc\" is not valid float");

  const IniFile ini(SettingsFilePath());
  // The count drops to 5, but the keys of entries 6 and 7 stay in the file; reloading honours the
  // count and reads only five. The unknown key, the extra section and the leading comment line all
  // survive.
  EXPECT_EQ(ini.ReadInteger("Converters", "ConvertersCount", 0), 5);
  EXPECT_EQ(ini.ReadString("Converters", "Name6", ""), "C6");
  EXPECT_EQ(ini.ReadString("Converters", "Checked7", ""), "1");
  EXPECT_EQ(ini.ReadString("Analyze", "UserSimilarity", ""), "97");
  EXPECT_EQ(ini.ReadString("Analyze", "Future", ""), "1");
  EXPECT_EQ(ini.ReadString("Extra", "Key", ""), "value");
  EXPECT_EQ(ReadWholeFile(SettingsFilePath())->rfind("; mine\n", 0), 0u);
  EXPECT_EQ(LoadSettings(SettingsFilePath()).converters.Count(), 5u);
}

// ReturnOptionsToDefaults resets the switches, the size index to 5, target X, the interpolation
// and the file size gain. It leaves the custom maximum and the step index as they were.
TEST(Settings, ReturnToDefaultsLeavesTheCustomMaximumSize) {
  Settings s;
  s.switchTo2 = s.autoResize = s.autoSize = false;
  s.userMaxSizeIndex = 0;
  s.customMaxX = "10";
  s.customTargetX = "1";
  s.interpolation = 4;
  s.fileSizeGain = "50";
  s.stepIndex = 0;
  ReturnOptionsToDefaults(s);
  EXPECT_TRUE(s.switchTo2 && s.autoResize && s.autoSize);
  EXPECT_EQ(s.userMaxSizeIndex, 5);
  EXPECT_EQ(s.customTargetX, "1024");
  EXPECT_EQ(s.interpolation, 1);
  EXPECT_EQ(s.fileSizeGain, "0");
  EXPECT_EQ(s.customMaxX, "10");
  EXPECT_EQ(s.stepIndex, 0);
}

// PELMORA_HOME names a nested folder that does not exist yet. Resolving creates it, and the
// settings, both logs and TmpImg all live inside it.
TEST(ProgramFolder, HomeVariableHoldsEverything) {
  test::TempDir dir;
  test::ScopedEnv env("PELMORA_HOME", dir.File("made/here"));
  EXPECT_EQ(ProgramFoldersInUse().source, ProgramFolderSource::kHomeVariable);
  EXPECT_EQ(SettingsFilePath(), dir.File("made/here/Pelmora.ini"));
  EXPECT_TRUE(DirectoryExists(dir.File("made/here")));
  EXPECT_EQ(TmpImgFolder(), dir.File("made/here/TmpImg/"));
  EXPECT_EQ(ErrorsLogPath(), dir.File("made/here/Errors.log"));
  EXPECT_EQ(BestStatLogPath(), dir.File("made/here/BestStat.log"));
  EXPECT_EQ(TmpResizePath(), dir.File("made/here/TmpImg/TmpResize.bmp"));
}

// A stand-in installation: <dir>/bin is the executable's folder, <dir>/share/pelmora makes it an
// installed program.
TEST(ProgramFolder, RuleFirstMatchWins) {
  test::TempDir dir;
  // The bin folder path ends in a slash and is created. The home folder is only named, never
  // created.
  const std::string bin = dir.File("bin") + "/", home = dir.File("home");
  ASSERT_TRUE(CreateFolder(bin));
  const std::string config = home + "/.config/pelmora/", state = home + "/.local/state/pelmora/";
  const auto kXdg = ProgramFolderSource::kXdgFolders;
  struct Case {
    const char* what;
    bool iniBeside, installed;
    std::string pelmoraHome, xdgConfig, xdgState, exeFolder;
    ProgramFolderSource source;
    std::string settings, state, earlier;
  };
  // The cases follow the rule's order. PELMORA_HOME wins even with a Pelmora.ini beside the
  // executable. A Pelmora.ini beside a non-installed executable makes the program portable. In
  // every other case the XDG folders are used, from absolute variables or else under home, and an
  // ini beside an installed executable, or beside the executable at all, becomes the earlier
  // settings file to copy.
  const Case cases[] = {
      {"nothing beside the executable", false, false, "", "", "", bin, kXdg, config, state,
       bin + "Pelmora.ini"},
      {"XDG variables", false, false, "", dir.File("c"), dir.File("s"), bin, kXdg,
       dir.File("c/pelmora/"), dir.File("s/pelmora/"), bin + "Pelmora.ini"},
      {"relative XDG variables are ignored", false, false, "", "c", "s", bin, kXdg, config, state,
       bin + "Pelmora.ini"},
      {"portable", true, false, "", dir.File("c"), "", bin, ProgramFolderSource::kExecutableFolder,
       bin, bin, ""},
      {"installed: the old settings file is copied", true, true, "", "", "", bin, kXdg, config,
       state, bin + "Pelmora.ini"},
      {"PELMORA_HOME first", true, false, dir.File("h"), "", "", bin,
       ProgramFolderSource::kHomeVariable, dir.File("h/"), dir.File("h/"), ""},
      {"no executable folder: older builds' data folder", false, false, "", "", "", "", kXdg,
       config, state, home + "/.local/share/pelmora/Pelmora.ini"},
  };
  for (const Case& c : cases) {
    // All cases share one folder, so each case rebuilds it: the ini beside bin is written or
    // removed, and share/pelmora exists only for the installed case.
    if (c.iniBeside)
      Put(bin + "Pelmora.ini", "");
    else
      RemoveFile(bin + "Pelmora.ini");
    std::filesystem::remove_all(dir.File("share"));
    if (c.installed) std::filesystem::create_directories(dir.File("share/pelmora"));
    FolderEnvironment e;
    e.pelmoraHome = c.pelmoraHome;
    e.home = home;
    e.xdgConfigHome = c.xdgConfig;
    e.xdgStateHome = c.xdgState;
    e.executableFolder = c.exeFolder;
    const ProgramFolders f = ResolveProgramFolders(e);
    EXPECT_EQ(f.source, c.source) << c.what;
    EXPECT_EQ(f.settingsFolder, c.settings) << c.what;
    EXPECT_EQ(f.stateFolder, c.state) << c.what;
    EXPECT_EQ(f.earlierSettingsFile, c.earlier) << c.what;
  }
  // ResolveProgramFolders only computes paths, so the home folder is never created.
  EXPECT_FALSE(DirectoryExists(home));  // resolving makes nothing
}

// CopyEarlierSettings copies only while the new settings file is absent, and it notes each copy.
// Later calls leave the user's file alone. A missing earlier file gives false, no file and no
// note. An unwritable destination gives false and a "could not copy" note.
TEST(ProgramFolder, EarlierSettingsAreCopiedOnlyIntoAnEmptyPlace) {
  test::TempDir dir;
  ProgramFolders f;
  f.settingsFolder = dir.File("new") + "/";
  f.earlierSettingsFile = dir.File("old.ini");
  ASSERT_TRUE(CreateFolder(dir.File("new")));
  Put(f.earlierSettingsFile, "[Main]\nLeft=7\n");
  std::ostringstream note;
  EXPECT_TRUE(CopyEarlierSettings(f, note));
  EXPECT_EQ(ReadWholeFile(f.SettingsFile()), "[Main]\nLeft=7\n");
  EXPECT_EQ(note.str(), "pelmora: copied the settings of an earlier version from \"" +
                            f.earlierSettingsFile + "\" to \"" + f.SettingsFile() + "\"\n");

  note.str("");
  Put(f.earlierSettingsFile, "[Main]\nLeft=8\n");  // the new file is the user's from now on
  EXPECT_FALSE(CopyEarlierSettings(f, note));
  EXPECT_EQ(ReadWholeFile(f.SettingsFile()), "[Main]\nLeft=7\n");
  EXPECT_EQ(note.str(), "");

  RemoveFile(f.SettingsFile());
  f.earlierSettingsFile = dir.File("none.ini");
  EXPECT_FALSE(CopyEarlierSettings(f, note));
  EXPECT_FALSE(FileExists(f.SettingsFile()));
  EXPECT_EQ(note.str(), "");

  f.earlierSettingsFile = dir.File("old.ini");
  f.settingsFolder = dir.File("missing") + "/";  // cannot be written: said, not hidden
  EXPECT_FALSE(CopyEarlierSettings(f, note));
  EXPECT_NE(note.str().find("could not copy"), std::string::npos) << note.str();
}

// Absolute XDG variables are used as given. Every folder made for them, the parent folders
// included, must end up with mode 0700.
TEST(ProgramFolder, XdgFoldersAreMadePrivateWhenUsed) {
  test::TempDir dir;
  test::ScopedEnv noHome("PELMORA_HOME", "");
  test::ScopedEnv config("XDG_CONFIG_HOME", dir.File("cfg"));
  test::ScopedEnv state("XDG_STATE_HOME", dir.File("st"));
  // The test program's folder holds no Pelmora.ini.
  ASSERT_EQ(ProgramFoldersInUse().source, ProgramFolderSource::kXdgFolders);
  EXPECT_EQ(SettingsFilePath(), dir.File("cfg/pelmora/Pelmora.ini"));
  EXPECT_EQ(ErrorsLogPath(), dir.File("st/pelmora/Errors.log"));
  CreateTmpImgFolder();
  EXPECT_TRUE(DirectoryExists(dir.File("st/pelmora/TmpImg")));
  for (const char* folder : {"cfg", "cfg/pelmora", "st", "st/pelmora"}) {
    // The stat struct is zero-initialised before the call fills it in, and the mode is masked to
    // its permission bits before the comparison.
    struct stat info {};
    ASSERT_EQ(::stat(dir.File(folder).c_str(), &info), 0) << folder;
    EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
  }
}

}  // namespace
}  // namespace pelmora

// Where a copied pelmora-cli keeps its files: portable beside itself only when a Pelmora.ini is
// there, else the XDG folders; an installed copy takes over the settings an older build left
// beside it, once, and says so on standard error. --version names the folders in use.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file_util.h"
#include "support/test_support.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

class CopiedCli {
 public:
  CopiedCli() {
    fs::create_directories(dir_.path() / "bin");
    fs::copy_file(PELMORA_CLI_PATH, Cli());
  }
  std::string Cli() const { return dir_.File("bin/pelmora-cli"); }
  std::string File(const std::string& name) const { return dir_.File(name); }

  // Runs the copy with a clean environment whose home is <dir>/home; standard error is kept
  // apart in *errors.
  int Run(const std::string& arguments, std::string* output, std::string* errors = nullptr,
          const std::string& environment = "") const {
    const std::string errorFile = File("stderr.txt");
    const int status = test::RunCommand(
        "env -i PATH=/usr/bin:/bin HOME=" + test::ShellQuote(File("home")) + " " + environment +
            " " + test::ShellQuote(Cli()) + " " + arguments + " 2>" + test::ShellQuote(errorFile),
        output);
    if (errors) *errors = ReadWholeFile(errorFile).value_or("");
    return status;
  }

 private:
  test::TempDir dir_;
};

void Put(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(ProgramFolders, VersionNamesTheFoldersOfEachRule) {
  CopiedCli cli;
  const std::string home = cli.File("home"), bin = cli.File("bin");
  struct Case {
    const char* what;
    std::string environment;
    bool iniBeside;
    std::string settingsFile, stateFolder, chosenBy;
  };
  const Case cases[] = {
      {"XDG defaults", "", false, home + "/.config/pelmora/Pelmora.ini",
       home + "/.local/state/pelmora/", "the XDG base directories"},
      {"XDG variables", "XDG_CONFIG_HOME=/c XDG_STATE_HOME=/s", false, "/c/pelmora/Pelmora.ini",
       "/s/pelmora/", "the XDG base directories"},
      {"portable", "", true, bin + "/Pelmora.ini", bin + "/",
       "the Pelmora.ini beside the executable"},
      {"PELMORA_HOME", "PELMORA_HOME=/h", true, "/h/Pelmora.ini", "/h/", "$PELMORA_HOME"},
  };
  for (const Case& c : cases) {
    if (c.iniBeside)
      Put(bin + "/Pelmora.ini", "");
    else
      RemoveFile(bin + "/Pelmora.ini");
    std::string out;
    ASSERT_EQ(cli.Run("--version", &out, nullptr, c.environment), 0) << c.what;
    EXPECT_EQ(out.rfind("pelmora-cli ", 0), 0u) << out;
    EXPECT_NE(out.find("Settings file: " + c.settingsFile + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Logs and work folder: " + c.stateFolder + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Folders chosen by " + c.chosenBy), std::string::npos) << out;
  }
  EXPECT_FALSE(fs::exists(home));  // --version makes nothing
}

TEST(ProgramFolders, AnalysisWritesOnlyIntoTheStateFolder) {
  CopiedCli cli;
  const std::string image = test::DataPath("bmpsuite/g/pal8.bmp");
  std::string out;
  // A similarity the internal JPEG reaches, so that a best choice is logged.
  ASSERT_EQ(
      cli.Run("analyze " + test::ShellQuote(image) + " --no-converters --similarity 90", &out), 0)
      << out;
  EXPECT_TRUE(fs::exists(cli.File("home/.local/state/pelmora/BestStat.log")));
  EXPECT_TRUE(fs::is_directory(cli.File("home/.local/state/pelmora/TmpImg")));
  EXPECT_FALSE(fs::exists(cli.File("home/.config/pelmora/Pelmora.ini")));  // only read
  // Nothing beside the program.
  for (const auto& entry : fs::directory_iterator(cli.File("bin")))
    EXPECT_EQ(entry.path().filename(), "pelmora-cli");
}

TEST(ProgramFolders, InstalledCopyTakesOverTheSettingsLeftBesideItOnce) {
  CopiedCli cli;
  // An installation (a share/pelmora beside bin) where an older build wrote its settings file.
  fs::create_directories(cli.File("share/pelmora"));
  const std::string old = cli.File("bin/Pelmora.ini");
  const std::string settings =
      "[Converters]\nConvertersCount=1\nName1=Mine\nExtension1=png\n"
      "FileName1=true\nParameters1=<InputFile> <OutputFile>\n";
  Put(old, settings);
  const std::string moved = cli.File("home/.config/pelmora/Pelmora.ini");

  std::string out, errors;
  ASSERT_EQ(cli.Run("converters", &out, &errors), 0) << errors;
  EXPECT_EQ(errors, "pelmora: copied the settings of an earlier version from \"" + old +
                        "\" to \"" + moved + "\"\n");
  EXPECT_EQ(ReadWholeFile(moved), settings);
  EXPECT_NE(out.find("Settings: " + moved), std::string::npos) << out;
  EXPECT_NE(out.find("Mine PNG"), std::string::npos) << out;

  ASSERT_EQ(cli.Run("converters", &out, &errors), 0);
  EXPECT_EQ(errors, "");  // once only
}

}  // namespace
}  // namespace pelmora

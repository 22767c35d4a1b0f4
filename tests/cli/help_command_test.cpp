// pelmora-cli's help and version: on standard output with status 0, while wrong usage keeps 2.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace pelmora {
namespace {

std::string Cli() { return test::ShellQuote(PELMORA_CLI_PATH); }

// The list is fed to the CLI case by case and each run is checked on its exit status and its
// standard output.
TEST(HelpCommand, HelpAndVersionSucceedWrongUsageDoesNot) {
  struct Case {
    std::string arguments;
    int status;
    std::string expected;  // on standard output
  };
  // Several rows repeat the same arguments, each checking another substring of that help text. The
  // usage-error rows expect empty standard output, so their messages must go only to standard
  // error.
  const Case cases[] = {
      {"--help", 0, "Usage: pelmora-cli COMMAND"},
      {"--version", 0, "pelmora-cli 5.4.20 beta"},
      {"analyze --help", 0, "--similarity P"},
      {"batch -h", 0, "Usage: pelmora-cli batch INPUT OUTPUT"},
      {"convert --help", 0, "Usage: pelmora-cli convert IN OUT"},
      {"--help", 0, "In every command '--' ends the\noptions"},
      // Every option of the smaller commands is described, not only named in the usage line.
      {"info --help", 0, "\n  --json                  one JSON array"},
      {"compare --help", 0, "\n  --interpolation N       how B is resampled: 0 nearest"},
      {"compare -h", 0, "\n  --json                  one JSON document"},
      {"convert --help", 0, ".pcx, .sgi .rgb .rgba .bw (SGI)"},
      {"convert --help", 0,
       "\n  --quality N             JPEG, WebP, AVIF and JPEG XL quality 1..100"},
      {"convert --help", 0, "\n  --metadata keep|strip|none"},
      {"convert --help", 0, "\n  --progressive           progressive JPEG"},
      {"convert --help", 0, "\n  --interlaced            interlaced GIF"},
      {"convert --help", 0, "\n  --compression N         the format's variant"},
      {"convert --help", 0, "TIFF 13 PackBits"},
      {"analyze --frobnicate", 2, ""},
      {"frobnicate", 2, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    // Standard error is discarded here, so out holds standard output alone.
    EXPECT_EQ(test::RunCommand(Cli() + " " + c.arguments + " 2>/dev/null", &out), c.status)
        << c.arguments;
    // An empty expected string is a requirement that nothing is printed, not a wildcard.
    if (c.expected.empty())
      EXPECT_TRUE(out.empty()) << c.arguments << ": " << out;
    else
      EXPECT_NE(out.find(c.expected), std::string::npos) << c.arguments << ": " << out;
  }
}

}  // namespace
}  // namespace pelmora

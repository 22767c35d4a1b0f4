// Splitting a command template into words and putting the paths and the quality in.
#include <gtest/gtest.h>

#include "converters/command_template.h"

namespace pelmora {
namespace {

using Words = std::vector<std::string>;

TEST(CommandTemplate, Splitting) {
  struct Case {
    const char* text;
    Words words;
  };
  const Case cases[] = {
      {"", {}},
      {"  a   b\tc\n", {"a", "b", "c"}},
      {"-out jpeg -q <Quality>", {"-out", "jpeg", "-q", "<Quality>"}},
      {"\"<InputFile>\" -o \"<OutputFile>\"", {"<InputFile>", "-o", "<OutputFile>"}},
      {"'a b' \"c d\" e\\ f", {"a b", "c d", "e f"}},
      {"'' \"\" x", {"", "", "x"}},
      {"pre\"mid dle\"post", {"premid dlepost"}},
      {"'$(rm -rf ~)' \"$HOME\" `id`", {"$(rm -rf ~)", "$HOME", "`id`"}},
      {"\"a\\\"b\" \"c\\\\d\" \"e\\nf\" 'g\\h'", {"a\"b", "c\\d", "e\\nf", "g\\h"}},
      {"a\\;b ; c", {"a;b", ";", "c"}},
      {"trailing\\", {"trailing\\"}},
  };
  for (const Case& c : cases) {
    const TemplateWords split = SplitCommandTemplate(c.text);
    EXPECT_TRUE(split.ok()) << c.text;
    EXPECT_EQ(split.words, c.words) << c.text;
  }
  // An opening quote that never closes is an error. In the last entry the closing quote is
  // escaped, so it does not count as a close.
  for (const char* bad : {"\"open", "a 'open", "\"esc\\\""})
    EXPECT_EQ(SplitCommandTemplate(bad).error, "unterminated quote in the command line") << bad;
}

// Placeholders are replaced inside larger words, letter case is ignored, only the first occurrence
// of each is replaced, and argv[0] is the program name.
TEST(CommandTemplate, Substitution) {
  struct Case {
    const char* text;
    Words argv;
  };
  const std::string in = "/a b/x.bmp";
  const std::string out = "/t/y.gif";
  const Case cases[] = {
      {"<InputFile> -g --o <OutputFile>", {"conv", in, "-g", "--o", out}},
      {"-out jpeg -q <Quality> -o <OutputFile> <InputFile>",
       {"conv", "-out", "jpeg", "-q", "85", "-o", out, in}},
      // Substitution ignores letter case (validation does not).
      {"<inputfile> -o <OUTPUTFILE> -q <quality>", {"conv", in, "-o", out, "-q", "85"}},
      // Only the first occurrence of each.
      {"<Quality> <Quality> <InputFile> <OutputFile> <InputFile>",
       {"conv", "85", "<Quality>", in, out, "<InputFile>"}},
      {"--jq<Quality> --js1 <InputFile>:<OutputFile>", {"conv", "--jq85", "--js1", in + ":" + out}},
      {"<OutputFile><InputFile>", {"conv", out + in}},
      {"'<InputFile>'", {"conv", in}},
  };
  for (const Case& c : cases) {
    // The quality 85 is put in as the decimal text "85".
    const ConverterCommand cmd = BuildConverterCommand("conv", c.text, in, out, 85);
    EXPECT_TRUE(cmd.ok()) << c.text;
    EXPECT_EQ(cmd.argv, c.argv) << c.text;
  }
  // A path that itself contains placeholders is put in once and never looked at again.
  const ConverterCommand tricky = BuildConverterCommand(
      "conv", "<InputFile> <OutputFile>", "/x/<OutputFile><Quality>.bmp", "/y/<InputFile>.jpg", 7);
  EXPECT_EQ(tricky.argv, (Words{"conv", "/x/<OutputFile><Quality>.bmp", "/y/<InputFile>.jpg"}));
  // An empty program name, or a template that fails to split, gives a command that is not ok.
  EXPECT_FALSE(BuildConverterCommand("", "<InputFile> <OutputFile>", in, out, 1).ok());
  EXPECT_FALSE(BuildConverterCommand("conv", "\"<InputFile> <OutputFile>", in, out, 1).ok());
}

// Words that need quoting are wrapped in single quotes. A single quote inside a word becomes '\''
// and an empty word becomes ''. Plain words such as -quality stay bare.
TEST(CommandTemplate, CommandLineTextReadsBackInAShell) {
  EXPECT_EQ(CommandLineText({"convert", "/a b/x.bmp", "-quality", "70", "it's"}),
            "convert '/a b/x.bmp' -quality 70 'it'\\''s'");
  EXPECT_EQ(CommandLineText({"x", ""}), "x ''");
}

}  // namespace
}  // namespace pelmora

// A converter's command template turned into the argument vector of the program, without a
// shell. The template is split into words once, the way a POSIX shell splits a simple command
// but with nothing expanded: blanks separate words; '...' groups text literally; "..." groups
// text in which a backslash escapes only " \ $ ` and a line break; outside quotes a backslash
// escapes any character. Then the first occurrence of each placeholder ("<InputFile>",
// "<OutputFile>", "<Quality>", letter case ignored) is replaced inside its word. The paths are
// put in as they are: whatever they contain (blanks, quotes, ';', "$(...)", line breaks), each
// stays inside the one word that named it, and nothing in them is looked at again.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

struct TemplateWords {
  std::vector<std::string> words;
  std::string error;  // empty when the template could be split
  bool ok() const { return error.empty(); }
};

// Splits a template into words. An unterminated quote is an error ("unterminated quote in the
// command line"); a backslash at the very end stands for itself.
TemplateWords SplitCommandTemplate(std::string_view text);

// Replaces, across the words in order, the first occurrence of each placeholder (case ignored)
// by the input path, the output path and the quality in decimal. Later occurrences stay as
// typed. Placeholder occurrences are found in the template's words only, never inside a path
// that was put in.
std::vector<std::string> SubstitutePlaceholders(std::vector<std::string> words,
                                                std::string_view inputPath,
                                                std::string_view outputPath, int quality);

struct ConverterCommand {
  std::vector<std::string> argv;  // argv[0] is the executable as given
  std::string error;              // why the template could not be used
  bool ok() const { return error.empty(); }
};

// A relative path that starts with '-' as "./-name", so that a program never takes a file for
// one of its options; every other path as it is.
std::string PathAsArgument(std::string_view path);

// The argument vector for one run: the executable, then the expanded template words. The paths
// go in through PathAsArgument.
ConverterCommand BuildConverterCommand(std::string_view executable, std::string_view parameters,
                                       std::string_view inputPath, std::string_view outputPath,
                                       int quality);

// The argument vector as one line a user can read and paste into a shell (words that need it
// are put in single quotes).
std::string CommandLineText(const std::vector<std::string>& argv);

}  // namespace pelmora

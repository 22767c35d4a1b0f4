/*
 * Turns a converter's parameter template into an argument vector and back into display text.
 * SplitCommandTemplate breaks the template into words with shell-like quoting, and
 * SubstitutePlaceholders then fills in the quantizer, input path, output path and quality.
 * Splitting comes before substitution, so a path with blanks or quotes stays a single word.
 * BuildConverterCommand chains the two behind the executable and prefixes paths that begin with
 * '-'. CommandLineText renders an argv as one line, single-quoting any word that is not plain.
 */
#include "converters/command_template.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "converters/converter_info.h"
#include "platform/text_case.h"

namespace pelmora {

namespace {

// Only these four characters separate words; any other character, including other control
// characters, belongs to a word.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

// Single quotes keep their contents literally. Double quotes give backslash a special meaning only
// before ", \, $, ` and a newline. A bare backslash takes the next character literally. For
// example, a"b c"'d' yields the one word "ab cd".
TemplateWords SplitCommandTemplate(std::string_view text) {
  TemplateWords result;
  std::string word;
  bool inWord = false;  // a quoted empty string is a word of its own
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (IsBlank(c)) {
      if (inWord) result.words.push_back(std::move(word));
      word.clear();
      inWord = false;
      ++i;
    } else if (c == '\'') {
      const size_t close = text.find('\'', i + 1);
      if (close == std::string_view::npos) {
        result.error = "unterminated quote in the command line";
        return result;
      }
      // No escapes apply inside single quotes, so a backslash there is kept as it is.
      word.append(text.substr(i + 1, close - i - 1));
      inWord = true;
      i = close + 1;
    } else if (c == '"') {
      inWord = true;
      ++i;
      for (;;) {
        if (i >= text.size()) {
          result.error = "unterminated quote in the command line";
          return result;
        }
        const char d = text[i];
        if (d == '"') {
          ++i;
          break;
        }
        // Any other backslash pair stays as two characters: \n inside double quotes remains a
        // backslash followed by n.
        if (d == '\\' && i + 1 < text.size()) {
          const char next = text[i + 1];
          if (next == '"' || next == '\\' || next == '$' || next == '`') {
            word += next;
            i += 2;
            continue;
          }
          if (next == '\n') {  // line continuation
            i += 2;
            continue;
          }
        }
        word += d;
        ++i;
      }
    } else if (c == '\\') {
      inWord = true;
      // A backslash at the very end has nothing to escape, so it is kept literally.
      if (i + 1 >= text.size()) {
        word += '\\';
        ++i;
      } else if (text[i + 1] == '\n') {
        i += 2;
      } else {
        word += text[i + 1];
        i += 2;
      }
    } else {
      word += c;
      inWord = true;
      ++i;
    }
  }
  if (inWord) result.words.push_back(std::move(word));
  return result;
}

// Every quantizer occurrence in every word is replaced, while input, output and quality replace
// only their first occurrence in the whole template. Positions are found before any path is
// inserted, so placeholder text inside a path is never expanded.
std::vector<std::string> SubstitutePlaceholders(std::vector<std::string> words,
                                                std::string_view inputPath,
                                                std::string_view outputPath, int quality) {
  // Every "<Quantizer>" first, in the template's own words only.
  const std::string quantizerText = std::to_string(QuantizerOfQuality(quality));
  for (std::string& word : words) {
    size_t at = 0;
    while ((at = FindIgnoringCase(word, kQuantizerPlaceholder, at)) != std::string_view::npos) {
      word.replace(at, kQuantizerPlaceholder.size(), quantizerText);
      // Scanning resumes after the inserted digits, so they are never searched again.
      at += quantizerText.size();
    }
  }
  const std::string qualityText = std::to_string(quality);
  const std::array<std::string_view, 3> placeholders = {
      kInputFilePlaceholder, kOutputFilePlaceholder, kQualityPlaceholder};
  const std::array<std::string_view, 3> values = {inputPath, outputPath, qualityText};
  // Where each placeholder first occurs in the template: (word, offset).
  struct Place {
    // SIZE_MAX marks a placeholder that was not found, and it matches no word index.
    size_t word = SIZE_MAX;
    size_t offset = 0;
  };
  std::array<Place, 3> places;
  for (size_t p = 0; p < placeholders.size(); ++p) {
    for (size_t w = 0; w < words.size(); ++w) {
      const size_t at = FindIgnoringCase(words[w], placeholders[p]);
      if (at != std::string_view::npos) {
        places[p] = {w, at};
        break;
      }
    }
  }
  // Replace from the back of each word so earlier offsets stay valid. Two placeholders cannot
  // overlap: each begins with '<', ends with '>' and has neither inside.
  for (size_t w = 0; w < words.size(); ++w) {
    std::array<size_t, 3> order = {0, 1, 2};
    // Places are sorted by descending offset: with placeholders at offsets 0 and 10 of one word,
    // the one at 10 is replaced first. Places in other words are skipped below.
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return places[a].offset > places[b].offset; });
    for (size_t p : order) {
      if (places[p].word != w) continue;
      words[w].replace(places[p].offset, placeholders[p].size(), values[p]);
    }
  }
  return words;
}

std::string PathAsArgument(std::string_view path) {
  // A leading '-' would read as an option, so "-x.png" becomes "./-x.png".
  return !path.empty() && path.front() == '-' ? "./" + std::string(path) : std::string(path);
}

ConverterCommand BuildConverterCommand(std::string_view executable, std::string_view parameters,
                                       std::string_view inputPath, std::string_view outputPath,
                                       int quality) {
  ConverterCommand command;
  if (executable.empty()) {
    command.error = "no executable named";
    return command;
  }
  TemplateWords split = SplitCommandTemplate(parameters);
  if (!split.ok()) {
    command.error = split.error;
    return command;
  }
  // The executable is passed as argv[0] exactly as given, without substitution.
  command.argv.emplace_back(executable);
  for (std::string& word : SubstitutePlaceholders(std::move(split.words), PathAsArgument(inputPath),
                                                  PathAsArgument(outputPath), quality))
    command.argv.push_back(std::move(word));
  return command;
}

std::string CommandLineText(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& word : argv) {
    if (!line.empty()) line += ' ';
    // An empty word is never plain, so it prints as ''.
    const bool plain =
        !word.empty() &&
        word.find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-+=.,/:%@") ==
            std::string::npos;
    if (plain) {
      line += word;
      continue;
    }
    line += '\'';
    for (char c : word) {
      // A quote closes the quoting, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
      if (c == '\'')
        line += "'\\''";
      else
        line += c;
    }
    line += '\'';
  }
  return line;
}

}  // namespace pelmora

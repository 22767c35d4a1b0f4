/*
 * Parses a command's words into options and positional words, prints errors and lays out
 * plain-text tables.
 */
#include "cli/cli_common.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>

#include "platform/number_format.h"

namespace pelmora::cli {

// Stops at the first unknown option or missing value with error_ set, reading no further words.
Arguments::Arguments(const std::vector<std::string>& words,
                     const std::vector<std::string>& valueOptions,
                     const std::vector<std::string>& flagOptions) {
  auto contains = [](const std::vector<std::string>& list, const std::string& w) {
    return std::find(list.begin(), list.end(), w) != list.end();
  };
  bool optionsEnded = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    // "--" ends the options: a file named "--json" can still be given after it.
    if (w == "--" && !optionsEnded) {
      optionsEnded = true;
      continue;
    }
    // Only words longer than two characters that begin with "--" are options, so "-x" and any "--"
    // after the first are positional.
    if (!optionsEnded && w.size() > 2 && w.rfind("--", 0) == 0) {
      if (contains(valueOptions, w)) {
        if (i + 1 >= words.size()) {
          error_ = "option " + w + " needs a value";
          return;
        }
        // The next word is taken as the value even if it looks like an option: "--save --json"
        // saves to a file named "--json".
        options_.emplace_back(w, words[++i]);
      } else if (contains(flagOptions, w)) {
        options_.emplace_back(w, "");
      } else {
        error_ = "unknown option " + w;
        return;
      }
    } else {
      positional_.push_back(w);
    }
  }
}

bool Arguments::Has(std::string_view option) const {
  return std::any_of(options_.begin(), options_.end(),
                     [&](const auto& o) { return o.first == option; });
}

std::optional<std::string> Arguments::Value(std::string_view option) const {
  // The last occurrence wins, so "--plot a.svg --plot b.svg" gives "b.svg"; a flag's value is
  // empty.
  std::optional<std::string> last;
  for (const auto& o : options_)
    if (o.first == option) last = o.second;
  return last;
}

std::vector<std::string> Arguments::Values(std::string_view option) const {
  std::vector<std::string> all;
  for (const auto& o : options_)
    if (o.first == option) all.push_back(o.second);
  return all;
}

std::optional<int> Arguments::IntValue(std::string_view option, int low, int high) {
  const std::optional<std::string> text = Value(option);
  if (!text) return std::nullopt;
  int value = 0;
  const char* begin = text->data();
  const char* end = begin + text->size();
  // from_chars takes no spaces or '+', and a number too large for int gives an error code. So
  // "12x", " 5" and "99999999999" are all refused.
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr != end || value < low || value > high) {
    error_ = "option " + std::string(option) + " expects a whole number from " +
             std::to_string(low) + " to " + std::to_string(high) + ", not \"" + *text + "\"";
    return std::nullopt;
  }
  return value;
}

std::string JsonNumber(double value) { return ShortestDecimal(value); }

void PrintError(const std::string& message) { std::cerr << "pelmora-cli: " << message << '\n'; }

std::string FormatTable(const std::vector<std::vector<std::string>>& rows,
                        const std::vector<bool>& rightAligned) {
  // Rows may differ in length, and each column is as wide as its longest cell in any row.
  std::vector<size_t> widths;
  for (const auto& row : rows) {
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  std::string out;
  for (const auto& row : rows) {
    std::string line;
    for (size_t c = 0; c < row.size(); ++c) {
      const size_t pad = widths[c] - row[c].size();
      const bool right = c < rightAligned.size() && rightAligned[c];
      if (c > 0) line += "  ";
      if (right) line.append(pad, ' ');
      line += row[c];
      // A left-aligned cell is padded only when another cell follows, so lines carry no trailing
      // spaces. Right-aligned cells are padded in front: at width 3, "c" becomes "  c".
      if (!right && c + 1 < row.size()) line.append(pad, ' ');
    }
    out += line + '\n';
  }
  return out;
}

}  // namespace pelmora::cli

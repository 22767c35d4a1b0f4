// Shared pieces of the command-line host: argument cursor, exit codes, JSON text, table output.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json_text.h"

namespace pelmora::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Options and positional words of one command, parsed from its arguments. Options named in
// `valueOptions` take the next word as their value; others are flags. A word "--" ends the
// options: every word after it is positional.
class Arguments {
 public:
  Arguments(const std::vector<std::string>& words, const std::vector<std::string>& valueOptions,
            const std::vector<std::string>& flagOptions);
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const std::vector<std::string>& positional() const { return positional_; }
  bool Has(std::string_view option) const;
  std::optional<std::string> Value(std::string_view option) const;
  // All values of an option given more than once, in order.
  std::vector<std::string> Values(std::string_view option) const;
  // An integer option within [low, high]; sets error() when malformed.
  std::optional<int> IntValue(std::string_view option, int low, int high);

 private:
  std::vector<std::pair<std::string, std::string>> options_;
  std::vector<std::string> positional_;
  std::string error_;
};

// Shortest text that reads back to the same double (at most 15 significant digits).
std::string JsonNumber(double value);
// Prints "pelmora-cli: <message>" to standard error.
void PrintError(const std::string& message);
// Left- or right-aligned columns separated by two spaces.
std::string FormatTable(const std::vector<std::vector<std::string>>& rows,
                        const std::vector<bool>& rightAligned);

}  // namespace pelmora::cli

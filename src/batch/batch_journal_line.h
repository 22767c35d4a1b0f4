// One line of a batch's journal: a finished file as one JSON object on a line of its own, with
// what it was (name, size, CRC-32), the options it was done with, what was written for it and
// the row and counters it gave.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "batch/batch_counters.h"
#include "batch/batch_file_identity.h"

namespace pelmora {

struct BatchJournalLine {
  std::string file;  // path relative to the input folder
  BatchFileIdentity input;
  std::string options;                // BatchOptionsFingerprint of the run
  bool inPlace = false;               // the input and output folders were one folder
  std::optional<std::string> output;  // written file, relative to the output folder
  BatchFileIdentity written;          // its size and CRC-32
  // The row's cells, and what the file added to the counters.
  std::string resize, converter, sim, newSize, error, errorDetail;
  BatchCounters counted;
  int64_t time = 0;  // when the line was written, seconds since 1970 (UTC)
};

// One line of text without its line break, and back. A text that is not a whole record (a
// line cut short by a kill) reads as nothing.
std::string FormatBatchJournalLine(const BatchJournalLine& line);
std::optional<BatchJournalLine> ParseBatchJournalLine(std::string_view text);

}  // namespace pelmora

// The report of a batch from its journals: one row per file (its latest line) and the three
// counters, as one batch over the whole folder gives them, whatever shards and reruns wrote
// the lines; with the input folder, the files that no line finished yet.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "batch/batch_counters.h"
#include "batch/batch_journal_line.h"

namespace pelmora {

struct BatchReport {
  int journals = 0;                    // journal files read (none: the folder has no batch record)
  int unreadable = 0;                  // lines that are not a whole record
  std::vector<BatchJournalLine> rows;  // in the list's order
  BatchCounters counters;
  // With an input folder: how many files it lists, and those without a finished line.
  size_t inputFiles = 0;
  std::vector<std::string> withoutRow;
};

BatchReport MakeBatchReport(const std::string& outputFolder,
                            const std::optional<std::string>& inputFolder, int filterIndex);

}  // namespace pelmora

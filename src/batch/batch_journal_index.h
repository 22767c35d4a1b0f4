// The rule of a rerun: which files of the input folder a batch's journal says are done.
//
// A file is done when a line has its name, its size and its CRC-32 (and the run's options),
// and what that line wrote is still in the output folder as it was written. With equal folders
// a file that is a result the batch wrote, as it wrote it, is done too, whatever the options:
// the batch never takes its own results for new inputs (they would lose quality each time).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_journal_line.h"

namespace pelmora {

class BatchJournalIndex {
 public:
  // `lines` must outlive the index.
  BatchJournalIndex(const std::vector<BatchJournalLine>& lines, std::string outputFolder);
  // The line that finished the file `name` at `path` as it is now, by the rule above (the
  // options are not compared when there are none); nothing when the file is still to do.
  const BatchJournalLine* FinishedLine(const std::string& name, const std::string& path,
                                       const std::optional<std::string>& options,
                                       bool sameFolder) const;

 private:
  // The line's written file is in the output folder with the size and CRC it was written with.
  bool OutputIntact(const BatchJournalLine& line) const;

  std::string outputFolder_;
  std::multimap<std::string, const BatchJournalLine*, std::less<>> byInput_;
  std::multimap<std::string, const BatchJournalLine*, std::less<>> byOutput_;
};

}  // namespace pelmora

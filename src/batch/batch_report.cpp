/*
 * Builds a batch report from all journal lines found in the output folder. The map keeps one
 * latest line per file, and those rows are sorted into list order. The counters are summed over
 * those rows only, so a file run more than once counts once. Given an input folder, each listed
 * file that the journal index does not show as finished goes into withoutRow.
 */
#include "batch/batch_report.h"

#include <algorithm>
#include <map>

#include "batch/batch_journal_file.h"
#include "batch/batch_journal_index.h"
#include "batch/batch_list.h"

namespace pelmora {

namespace {

// The row of each file: its latest line (by time, then by the order the journals were read).
std::vector<BatchJournalLine> LatestLines(const std::vector<BatchJournalLine>& lines) {
  std::map<std::string, const BatchJournalLine*> latest;
  for (const BatchJournalLine& line : lines) {
    const BatchJournalLine*& kept = latest[line.file];
    // On equal times the line read later wins, since >= replaces the kept one.
    if (!kept || line.time >= kept->time) kept = &line;
  }
  std::vector<BatchJournalLine> rows;
  for (const auto& [name, line] : latest) rows.push_back(*line);
  std::sort(rows.begin(), rows.end(), [](const BatchJournalLine& a, const BatchJournalLine& b) {
    // Rows carrying only the file name let the batch list's own ordering sort the report.
    BatchListRow ra, rb;
    ra.fileName = a.file;
    rb.fileName = b.file;
    return BatchRowBefore(ra, rb);
  });
  return rows;
}

}  // namespace

BatchReport MakeBatchReport(const std::string& outputFolder,
                            const std::optional<std::string>& inputFolder, int filterIndex) {
  const BatchJournalRecords journals = ReadBatchJournals(outputFolder);
  BatchReport report;
  report.journals = journals.journals;
  report.unreadable = journals.unreadable;
  report.rows = LatestLines(journals.lines);
  report.counters.shown = true;
  // Only each file's latest line adds to the totals, so earlier runs of the same file are not
  // counted again.
  for (const BatchJournalLine& line : report.rows) {
    report.counters.processed += line.counted.processed;
    report.counters.optimized += line.counted.optimized;
    report.counters.savedBytes += line.counted.savedBytes;
  }
  // Files of the input folder that no line finished, as a run would see them.
  if (inputFolder) {
    const BatchJournalIndex index(journals.lines, outputFolder);
    const bool sameFolder = SameBatchFolder(*inputFolder, outputFolder);
    const std::vector<BatchListRow> listed = ListBatchFolder(*inputFolder, filterIndex);
    report.inputFiles = listed.size();
    for (const BatchListRow& file : listed)
      if (!index.FinishedLine(file.fileName, BatchFilePath(*inputFolder, file.fileName),
                              std::nullopt, sameFolder))
        report.withoutRow.push_back(file.fileName);
  }
  return report;
}

}  // namespace pelmora

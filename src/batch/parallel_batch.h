// The batch run with several files analysed at once, with the rows, counters, written files
// and logs of the serial run.
//
// Each file is loaded and analysed on a worker thread in an analysis session of its own (own
// images, best choice and work folder, own format manager, one candidate at a time). What a
// file's analysis changes outside its session is kept back: its messages and the lines of
// "BestStat.log" and "Errors.log". The batch's own thread commits the files in list order:
// it shows the messages, writes the log lines, fills the row, places the output (temporary
// file and rename, input removed only afterwards when the folders are equal) and counts.
// Placing in list order on one thread keeps the equal-folders rules exactly as they are when
// one file follows the other. The batch's own session then takes over what the file's session
// shows (Image 1, the graph, the best choice, Image 2), so the window shows each file as it is
// committed and ends as the serial run ends; a finished file keeps its pictures until then
// (a host that shows no images, the command line's, has them dropped once the file is analysed).
//
// The option texts an analysis checks are checked once before the workers start, and their
// messages are shown with the first file that was opened, as the serial run shows them.
// Stop: no file starts after it; the files in progress finish and are committed. The host
// stopping (the window closing) cuts the analyses in progress short: the files before the
// first of them are committed, nothing is written for it and the files after it.
#pragma once

#include <string>

namespace pelmora {

class BatchRunner;

class ParallelBatch {
 public:
  // The rows of `runner`, `workers` (>= 2) at a time.
  static void Run(BatchRunner& runner, const std::string& inputFolder,
                  const std::string& outputFolder, bool sameFolder, int workers);
};

}  // namespace pelmora

// The candidates of an analysis on several worker threads, with the results of a serial run.
//
// Every candidate's work (encode and read back, or run a converter and read its output, then
// measure) is a job for the pool; the run's own thread commits the outcomes in the fixed
// candidate order (offer, plot, error label and "Errors.log", the list of results) as soon as
// each one and all before it are finished, and pumps the host's events in between, so the
// window stays responsive and a Stop is seen at once.
//
// The format manager keeps state from one operation to the next, and the internal coders'
// output depends on it (the read-back of one JPEG quality gives the settings and information
// record the next one is written with). Each job runs with a manager of its own, started from
// the state the serial order would hand it: predicted before the run by doing the same work on
// a tiny picture (what a read leaves does not depend on the pixels), and checked at commit
// time against the state the committed candidates really left. A job whose prediction was
// wrong is done again with the right state, so a wrong guess costs time, never a number. The
// program's manager ends the run in the state the serial run leaves.
//
// The library formats' jobs (a whole quality search each) work on managers of their own and
// leave the chain of states alone; being the longest jobs, they go to the pool first.
//
// Stop: no job starts after it, running conversions are abandoned, running coder jobs finish;
// the outcomes are committed up to the first candidate that did not finish, which is what a
// serial run stopped at that point shows. A converter pass that gives up (time-out, no start,
// no input) ends its converter's sequence: later passes of it are cancelled and never count.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "analysis/converter_inputs.h"
#include "analysis/library_candidates.h"
#include "analysis/run_context.h"
#include "converters/converter_info.h"
#include "imaging/image.h"

namespace pelmora {

struct CandidatePlan {
  bool jpeg = false;
  bool gif = false;
  bool png = false;
  std::vector<LibraryFormat> libraryFormats;  // in process, each with its own manager
  bool image2 = false;  // Image 2 itself (the run's thread measures it in its turn)
  std::vector<TConverterInfo> converters;  // the checked ones, in list order
  ConverterInputs* inputs = nullptr;       // what each converter reads, in its input form
  std::chrono::milliseconds timeout{0};
};

// What the parallel run did beyond its results, for tests.
struct ParallelRunReport {
  int jobs = 0;    // candidate jobs given to the workers
  int redone = 0;  // jobs done again because their predicted state was wrong
};

// `image2` is Image 2: the Image 2 candidate measures (and may resample) it, and it ends the
// run empty when a converter pass counted (as in the serial run). `workers` >= 2.
ParallelRunReport RunCandidatesInParallel(RunContext& context, const CandidatePlan& plan,
                                          TpelImage& image2, int workers);

}  // namespace pelmora

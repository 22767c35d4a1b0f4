// One candidate of an analysis in two halves. The work (encode or convert, read back, measure)
// needs only the reference, the options and the format manager of the thread it runs on, so it
// can run on any thread. The commit (offer to the best choice, plot, error label and
// "Errors.log", the list of results) changes the run's shared state and happens on the run's
// own thread, in the fixed candidate order. The serial run does one right after the other; the
// parallel run does the work on its workers and commits in order as results arrive.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/candidate_metadata.h"
#include "analysis/candidate_record.h"
#include "analysis/run_context.h"
#include "analysis/settings.h"
#include "analysis/similarity.h"
#include "analysis/similarity_criterion.h"
#include "base/analysis_host.h"
#include "codecs/format_manager.h"
#include "converters/converter_info.h"
#include "converters/converter_result.h"
#include "imaging/image.h"
#include "platform/dib.h"

namespace pelmora {

enum class CandidateKind { Jpeg, Gif, Png, Library, Converter };

// What the work of one candidate produced.
struct CandidateOutcome {
  CandidateRecord record;  // name, quality, size, size %, similarities, error
  bool measured = false;   // record.rgb, gray and ssim hold a measurement
  SimilarityMeasures measures;
  bool wroteNothing = false;   // GIF/PNG: the write failed, so there is no point either
  std::vector<uint8_t> bytes;  // internal coders: the encoded stream (kept when it may win)

  // Converters.
  bool stopped = false;        // the run was stopped while (or right after) it ran: no result
  bool gaveUp = false;         // timed out, could not start, or no input: its sequence ends
  bool readable = false;       // the output was read (what is plotted without a similarity axis)
  bool decodeStopped = false;  // the run was stopped while the decoder ran: not a failure
  std::string outputPath;      // where the output lies until it is committed
};

// The options the work of a candidate reads, fixed when the run starts.
struct CandidateOptions {
  const Dib* reference = nullptr;  // 24 bits
  // The JPEG writer's transform of the reference, or null; the same bytes with or without it.
  std::shared_ptr<const JpegForwardPlan> jpegPlan;
  bool similarityAxis = true;
  double userSimilarity = 99;  // outcomes that cannot win keep no bytes
  SimilarityCriterion criterion = SimilarityCriterion::Rgb;
  uint64_t image1FileSize = 1;
  int startQuality = 40;
  int image1Width = 0;  // Image 1's full size, for the bound on converter outputs
  int image1Height = 0;
  // The library formats: the settings of the manager their work makes for itself (the program
  // manager's, with the effort of the settings), how their qualities are chosen, and the step
  // of a sweep.
  FormatManagerSettings formatSettings;
  QualityChoice formatQualities = QualityChoice::Search;
  int step = 4;
  // What the written files carry of Image 1's metadata.
  CandidateMetadata metadata;
};

// The options of a run as its context holds them.
CandidateOptions OptionsOf(const RunContext& context);

// The internal JPEG at quality q: the format manager's Quality is set to q, the reference is
// written, and (with a similarity axis) read back and measured. `host` gets what the measure
// tells (it is pumped once per row); may be null.
CandidateOutcome WorkInternalJpeg(const CandidateOptions& options, int quality, AnalysisHost* host);
// The halftone copy of the reference written as GIF, read back and measured.
CandidateOutcome WorkInternalGif(const CandidateOptions& options, AnalysisHost* host);
// The reference written as PNG, read back and measured; `afterWrite` runs between the write
// and the read (the serial run pumps there).
CandidateOutcome WorkInternalPng(const CandidateOptions& options, AnalysisHost* host,
                                 const std::function<void()>& afterWrite = {});

// One pass of a converter at quality q: `outputPath` is removed, the converter runs on
// `inputPath`, and its output is read into `slot` (through the converter's decoder when it has
// one, decoding into the folder of `outputPath`), checked against the reference's size and
// measured. `host` answers StillRunning (the wait is abandoned when it turns false) and gets
// the runner's and the measure's messages. `onRead` runs after the output was read into the
// slot (the window shows it). The slot holds the output afterwards (the caller empties it).
CandidateOutcome WorkConverterPass(const CandidateOptions& options, const TConverterInfo& converter,
                                   const std::string& inputPath, const std::string& outputPath,
                                   int quality, std::chrono::milliseconds timeout, TpelImage& slot,
                                   AnalysisHost* host, const std::function<void()>& onRead = {});

// The commits, in candidate order, on the run's thread: the outcome is offered to the best
// choice when it was measured, plotted (on the criterion's measure), and appended to
// context.candidates. A converter's failed output gets the error label and a line in
// "Errors.log" (with a similarity axis), unless the run was stopped while its decoder ran; a
// winning output is moved to the best file. A stopped converter pass commits nothing.
void CommitInternalJpeg(RunContext& context, int quality, CandidateOutcome& outcome);
void CommitInternalGif(RunContext& context, CandidateOutcome& outcome);
void CommitInternalPng(RunContext& context, CandidateOutcome& outcome);
void CommitConverterPass(RunContext& context, const TConverterInfo& converter, int quality,
                         CandidateOutcome& outcome);

// The qualities a converter runs at: the quality sequence with "<Quality>" in its template,
// else once at the start quality.
std::vector<int> ConverterQualities(const TConverterInfo& converter, int startQuality, int step);

// The title phrase of a candidate (": analyzing int JPG 44...").
std::string CandidatePhrase(CandidateKind kind, int quality, const TConverterInfo* converter);

}  // namespace pelmora

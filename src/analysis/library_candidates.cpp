/*
 * Runs the format-library candidates. For one format, each chosen quality is written to memory,
 * read back, measured and kept by quality, then committed in ascending quality order as rows,
 * best-choice offers and graph points. The work side uses only the options and a format manager of
 * its own, so it can run on a worker thread. The commit side needs the run's context.
 */
#include "analysis/library_candidates.h"

#include <algorithm>
#include <map>
#include <memory>

#include "analysis/candidate_measure.h"
#include "analysis/quality_search.h"
#include "analysis/quality_sequence.h"
#include "analysis/similarity.h"
#include "codecs/format_manager.h"
#include "platform/stream.h"

namespace pelmora {

namespace {

// The three formats, in the order CheckedLibraryFormats appends them; each color is a graph line
// colour in 0x00BBGGRR form.
constexpr LibraryFormat kWebP{ffWebP, "WebP", ".webp", 0x00A000};
constexpr LibraryFormat kAvif{ffAVIF, "AVIF", ".avif", 0x800080};
constexpr LibraryFormat kJxl{ffJXL, "JXL", ".jxl", 0x0000FF};

// A result that reaches the threshold and may be the best choice.
bool Passes(const CandidateOptions& options, const CandidateOutcome& outcome) {
  // A loss note disqualifies a result just as a missing measure does, and a criterion with no
  // value also fails.
  if (!outcome.measured || !outcome.record.note.empty()) return false;
  const std::optional<double> value = CriterionValueOf(options.criterion, outcome.measures);
  return value && *value >= options.userSimilarity;
}

// One quality: written and read back through the format manager of the calling thread.
CandidateOutcome WorkOneQuality(const CandidateOptions& options, const LibraryFormat& format,
                                int quality, AnalysisHost* host) {
  // Returns the manager installed for this thread by the ThreadFormatManager scope in
  // WorkLibraryFormat.
  TpelImageFileMgr& manager = ImageFileManager();
  CandidateOutcome outcome;
  CandidateRecord& record = outcome.record;
  record.name = std::string(format.rowName) + "_" + std::to_string(quality);
  record.quality = quality;
  manager.SetQuality(quality);
  MemoryStream work;
  PrepareWrite(manager, options.metadata);
  manager.SaveToStream(&work, format.format, options.reference);
  if (manager.LastError() != ecNone) {
    record.error = std::string(ErrorText(manager.LastError()));
    // wroteNothing keeps this row out of the graph in CommitLibraryFormat.
    outcome.wroteNothing = true;
    return outcome;
  }
  record.size = static_cast<uint64_t>(work.Size());
  // The size is relative to Image 1's file: 50,000 bytes against 200,000 gives 25.0.
  record.sizePercent =
      static_cast<double>(record.size) * 100.0 / static_cast<double>(options.image1FileSize);
  // Without a similarity axis only the size matters, so nothing is decoded.
  if (!options.similarityAxis) return outcome;
  work.Seek(0);
  const std::unique_ptr<Dib> decoded = manager.LoadFromStream(&work, format.format);
  if (!decoded) {
    record.error = std::string(ErrorText(manager.LastError()));
    return outcome;
  }
  outcome.measures = MeasureSimilarities(*options.reference, *decoded, false, host);
  RecordMeasures(outcome.measures, record);
  outcome.measured = true;
  record.note = LossNote(options.metadata, manager.ImageInfo());
  // Only results that pass keep their encoded bytes, so memory holds just the ones the best choice
  // may save.
  if (Passes(options, outcome)) outcome.bytes = std::move(work.Bytes());
  return outcome;
}

}  // namespace

std::vector<LibraryFormat> CheckedLibraryFormats(const Settings& settings) {
  std::vector<LibraryFormat> formats;
  if (settings.webpCheck) formats.push_back(kWebP);
  if (settings.avifCheck) formats.push_back(kAvif);
  if (settings.jxlCheck) formats.push_back(kJxl);
  return formats;
}

std::vector<CandidateOutcome> WorkLibraryFormat(const CandidateOptions& options,
                                                const LibraryFormat& format, AnalysisHost* host) {
  // A manager of its own: what these reads and writes leave behind is not the described
  // coders' business.
  TpelImageFileMgr manager;
  options.formatSettings.ApplyTo(manager);
  ThreadFormatManager scope(manager);
  // Keyed by quality, so a quality evaluated twice keeps its last result and the outcomes come out
  // in ascending order.
  std::map<int, CandidateOutcome> byQuality;
  auto evaluate = [&](int quality) -> bool {
    // A stop makes the quality count as not passing and leaves no outcome for it.
    if (host && !host->StillRunning()) return false;
    CandidateOutcome& outcome = byQuality[quality];
    outcome = WorkOneQuality(options, format, quality, host);
    return Passes(options, outcome);
  };
  // Without a similarity there is nothing to search for: the sweep draws the curve.
  if (options.formatQualities == QualityChoice::Search && options.similarityAxis) {
    SearchQualities(evaluate);
  } else {
    for (const int q : QualitySequence(options.startQuality, options.step, false)) {
      if (host && !host->StillRunning()) break;
      evaluate(q);
    }
  }
  std::vector<CandidateOutcome> outcomes;
  outcomes.reserve(byQuality.size());
  for (auto& [quality, outcome] : byQuality) outcomes.push_back(std::move(outcome));
  return outcomes;
}

void CommitLibraryFormat(RunContext& context, const LibraryFormat& format,
                         std::vector<CandidateOutcome>& outcomes) {
  const int series = context.graph.FormatSeries(format.format, format.color);
  for (CandidateOutcome& outcome : outcomes) {
    CandidateRecord& record = outcome.record;
    // Results that were written but not measured are plotted at similarity 0 only when no axis
    // shows similarity. A failed decode on a similarity axis gets a row but no point.
    if (outcome.measured) {
      record.accepted =
          record.note.empty() &&
          context.best.OfferInternal(outcome.measures, context.userSimilarity, record.size,
                                     record.name, format.extension, outcome.bytes);
      record.plotted =
          context.PlotQuality(series, record.quality.value_or(0),
                              PlottedSimilarity(context, outcome.measures), record.size, record);
    } else if (!outcome.wroteNothing && !context.similarityAxis) {
      record.plotted =
          context.PlotQuality(series, record.quality.value_or(0), 0, record.size, record);
    }
    // The bytes are released once the offer is made, and the row is listed whether or not it was
    // plotted.
    outcome.bytes = {};
    context.candidates.push_back(record);
  }
}

void RunLibraryFormat(RunContext& context, const LibraryFormat& format) {
  context.SetTitle(LibraryFormatPhrase(format));
  context.Pump();
  std::vector<CandidateOutcome> outcomes =
      WorkLibraryFormat(OptionsOf(context), format, &context.host);
  // A stop during the work commits nothing and does not count the candidate as finished.
  if (!context.StillRunning()) return;
  CommitLibraryFormat(context, format, outcomes);
  context.CandidateFinished();
}

std::string LibraryFormatPhrase(const LibraryFormat& format) {
  return std::string(": analyzing ") + format.rowName + "...";
}

}  // namespace pelmora

// The candidates coded in process through the format libraries (WebP, AVIF, JPEG XL): each
// format is one candidate of the run's order (after the internal PNG) whose work encodes,
// reads back and measures several qualities, found by the quality search or, when asked, the
// sweep. Every quality evaluated is a row and a point. The work runs on a format manager of its
// own, so the state the described coders hand each other is the same with or without these
// candidates.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/candidate_work.h"
#include "analysis/run_context.h"
#include "analysis/settings.h"
#include "base/image_file_format.h"

namespace pelmora {

struct LibraryFormat {
  ImageFileFormat format;
  const char* rowName;    // "WebP": the rows are "WebP_37"
  const char* extension;  // of the saved file, with its dot
  uint32_t color;         // of the graph's line (0x00BBGGRR)
};

// The formats the settings switch on, in the run's order.
std::vector<LibraryFormat> CheckedLibraryFormats(const Settings& settings);

// Every quality the format's search (or sweep) evaluates, in ascending quality order.
std::vector<CandidateOutcome> WorkLibraryFormat(const CandidateOptions& options,
                                                const LibraryFormat& format, AnalysisHost* host);
// Offers, plots and lists the outcomes in their order, on the format's own line.
void CommitLibraryFormat(RunContext& context, const LibraryFormat& format,
                         std::vector<CandidateOutcome>& outcomes);
// The serial run of one format.
void RunLibraryFormat(RunContext& context, const LibraryFormat& format);

// The title phrase of the format's candidate (": analyzing WebP...").
std::string LibraryFormatPhrase(const LibraryFormat& format);

}  // namespace pelmora

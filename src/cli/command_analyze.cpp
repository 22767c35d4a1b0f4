// pelmora-cli analyze: the analysis run on one image, as the window runs it. Prints every
// candidate in run order, then the best choice with its similarities and size line; --json
// gives the same as one document, --plot draws the graph, --save saves the best choice.
#include <fstream>
#include <iostream>

#include "analysis/analysis_session.h"
#include "analysis/best_choice.h"
#include "base/error_codes.h"
#include "cli/analysis_options.h"
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/memory_tuning.h"
#include "cli/progress_host.h"
#include "cli/svg_plot.h"
#include "codecs/format_manager.h"
#include "platform/file_util.h"
#include "platform/number_format.h"
#include "platform/program_folder.h"
#include "platform/text_case.h"

namespace pelmora::cli {

namespace {

// Printed together with the options help whenever the arguments are refused.
constexpr const char* kUsage =
    "Usage: pelmora-cli analyze IMAGE [--json] [--plot FILE.svg] [--save FILE] [options]\n";

// An absent value is written as JSON null, for example a candidate without SSIM.
std::string OptionalJson(const std::optional<double>& value) {
  return value ? JsonNumber(*value) : "null";
}

// Each candidate object starts on its own line, and an empty list gives "[]". The error is null
// when empty, and note appears only when it is not empty.
std::string CandidatesJson(const std::vector<CandidateRecord>& candidates) {
  std::string out = "[";
  for (size_t i = 0; i < candidates.size(); ++i) {
    const CandidateRecord& c = candidates[i];
    out += i ? ",\n  {" : "\n  {";
    out += "\"name\": " + JsonString(c.name) +
           ", \"quality\": " + (c.quality ? std::to_string(*c.quality) : "null") +
           ", \"size\": " + std::to_string(c.size) +
           ", \"sizePercent\": " + JsonNumber(c.sizePercent) + ", \"rgb\": " + OptionalJson(c.rgb) +
           ", \"gray\": " + OptionalJson(c.gray) + ", \"ssim\": " + OptionalJson(c.ssim) +
           ", \"error\": " + (c.error.empty() ? "null" : JsonString(c.error)) +
           (c.note.empty() ? std::string() : ", \"note\": " + JsonString(c.note)) + "}";
  }
  return out + (candidates.empty() ? "]" : "\n ]");
}

// Writes one JSON document to standard output. The frames member appears only for more than one
// frame, and the height is written as its absolute value. Every best member but name is null when
// BestName is empty, and saved is null when nothing was saved.
void PrintJson(AnalysisSession& session, const std::string& path, const std::string& saved) {
  TpelImage& image1 = session.Image1();
  const ReferenceReport& ref = session.Reference();
  const BestChoice& best = session.Best();
  const AnalysisDisplay& display = session.Display();
  const bool named = !best.BestName.empty();
  std::cout << "{\"image\": {" << JsonPathMembers("file", path)
            << ", \"size\": " << image1.ImageInfo().FileSize << ", \"width\": " << image1.Width()
            << ", \"height\": " << std::abs(image1.Height())
            << (session.Image1Frames() > 1
                    ? ", \"frames\": " + std::to_string(session.Image1Frames())
                    : std::string())
            << "},\n"
            << " \"reference\": {\"width\": " << ref.width << ", \"height\": " << ref.height
            << ", \"resized\": " << (ref.resized ? "true" : "false")
            << ", \"factor\": " << JsonNumber(ref.factor) << ", \"loss\": " << JsonNumber(ref.loss)
            << "},\n \"candidates\": " << CandidatesJson(session.Candidates()) << ",\n"
            << " \"best\": {\"name\": " << JsonString(display.bestChoice.text)
            << ", \"size\": " << (named ? std::to_string(best.BestSize) : "null")
            << ", \"rgb\": " << (named ? JsonNumber(best.BestRgbSimilarity) : "null")
            << ", \"gray\": " << (named ? JsonNumber(best.BestGraySimilarity) : "null")
            << ", \"ssim\": " << (named ? OptionalJson(best.BestSsim) : "null")
            << ", \"extension\": "
            << (named && !best.BestExtension.empty() ? JsonString(best.BestExtension) : "null")
            << ", \"sizeLine\": " << (named ? JsonString(display.size) : "null") << "},\n"
            << " \"lastError\": " << JsonString(display.lastError.text) << ", \"readError\": "
            << (session.Image1ReadError() == ecNone
                    ? std::string("null")
                    : JsonString(ErrorText(session.Image1ReadError())))
            << ", " << (saved.empty() ? "\"saved\": null" : JsonPathMembers("saved", saved))
            << "}\n";
}

// Gives one row per candidate, with "-" for a missing quality or similarity, and the error, or the
// note when there is none, in the last column. A two-column summary table follows.
void PrintTable(const AnalysisSession& session, const std::string& saved) {
  std::vector<std::vector<std::string>> rows = {
      {"Candidate", "Quality", "Bytes", "Size %", "RGB %", "Gray %", "SSIM", "Error / note"}};
  for (const CandidateRecord& c : session.Candidates()) {
    rows.push_back({c.name, c.quality ? std::to_string(*c.quality) : "-", std::to_string(c.size),
                    FixedDecimal(c.sizePercent, 2), c.rgb ? ShortestDecimal(*c.rgb) : "-",
                    c.gray ? ShortestDecimal(*c.gray) : "-",
                    c.ssim ? ShortestDecimal(*c.ssim) : "-", c.error.empty() ? c.note : c.error});
  }
  std::cout << FormatTable(rows, {false, true, true, true, true, true, true, false}) << '\n';
  const ReferenceReport& ref = session.Reference();
  const AnalysisDisplay& display = session.Display();
  std::vector<std::vector<std::string>> summary;
  std::string reference = std::to_string(ref.width) + " x " + std::to_string(ref.height);
  // A resized reference adds the graph's first title line.
  if (ref.resized) reference += "  (" + session.Graph().TitleLines().front().text + ")";
  summary.push_back({"Reference:", reference});
  summary.push_back({"Best choice:", display.bestChoice.text});
  summary.push_back({"RGB similarity:", display.rgb.text});
  summary.push_back({"Gray similarity:", display.gray.text});
  summary.push_back({"SSIM:", display.ssim.text});
  summary.push_back({"File size:", display.size});
  if (session.Image1ReadError() != ecNone)
    summary.push_back({"Read error:", std::string(ErrorText(session.Image1ReadError()))});
  // The last error is shown only when it differs from kNoErrors.
  if (display.lastError.text != kNoErrors)
    summary.push_back({"Last error:", display.lastError.text});
  if (!saved.empty()) summary.push_back({"Saved:", saved});
  std::cout << FormatTable(summary, {false, false});
}

// Save gives the file the best choice's extension: when that is not the name typed, the first
// line says so (on stderr beside --json, whose output stays one document).
void TellSavedName(const std::string& typed, const std::string& savedAs, bool json) {
  // Prints nothing when the name was kept. Otherwise, "out.png" saved as "out.jpg" reports the
  // format as JPG: the extension without its dot, in upper case.
  if (savedAs == typed) return;
  std::string_view extension = ExtractFileExt(savedAs);
  if (!extension.empty()) extension.remove_prefix(1);
  const std::string format = AsciiUpper(extension);
  (json ? std::cerr : std::cout) << "Saved as " << savedAs << " (the best choice is " << format
                                 << "; the extension follows it)\n";
}

}  // namespace

// Returns kExitUsage for bad arguments or settings, and kExitFailed when reading, analysis, saving
// or plotting fails or the image was read only in part. Otherwise it returns kExitOk. --plot,
// --save and --json are added to the shared analysis options before parsing.
int RunAnalyze(const std::vector<std::string>& words) {
  std::vector<std::string> values = AnalysisValueOptions();
  values.insert(values.end(), {"--plot", "--save"});
  std::vector<std::string> flags = AnalysisFlagOptions();
  flags.push_back("--json");
  Arguments args(words, values, flags);
  // Exactly one positional word, the image, is allowed.
  if (!args.ok() || args.positional().size() != 1) {
    PrintError(args.ok() ? "analyze needs one image file" : args.error());
    std::cerr << kUsage << AnalysisOptionsHelp();
    return kExitUsage;
  }
  const std::string path = args.positional()[0];
  KeepFreedMemory();

  // Questions the analysis asks are answered yes, since no one is there to answer them.
  ProgressHost host("pelmora-cli", /*answerYes=*/true);
  AnalysisSession session(host);
  CreateTmpImgFolder();
  std::optional<Settings> settings = LoadRunSettings(args, kUsage);
  if (!settings) return kExitUsage;
  const std::optional<std::string> image2 = args.Value("--image2");
  // Giving --image2 turns on im2Check, so the settings passed to the session include the second
  // image.
  if (image2) settings->im2Check = true;
  session.UseSettings(std::move(*settings));

  if (!session.LoadImage1(path)) {
    PrintError("cannot read \"" + path + "\": " + session.LastReadReason());
    return kExitFailed;
  }
  if (image2 && !session.LoadImage2(*image2)) {
    PrintError("cannot read \"" + *image2 + "\": " + session.LastReadReason());
    return kExitFailed;
  }
  // A picture read only in part is analysed as far as it goes, but never silently: the run
  // fails, says why, and writes no "optimised" copy of the damaged picture.
  const ErrorCode readError = session.Image1ReadError();
  if (readError != ecNone)
    PrintError("warning: \"" + path + "\" was read only in part: " + session.LastReadReason());
  const bool ran = session.Analyze();
  host.Finish();
  // When the analysis does not run, nothing is saved, plotted or printed.
  if (!ran) return kExitFailed;

  // A partly read image fails the command even when every later step succeeds.
  int status = readError == ecNone ? kExitOk : kExitFailed;
  std::string saved;
  // After a partial read, --save is refused outright and SaveBest is never called.
  if (readError != ecNone && args.Value("--save")) {
    PrintError("not saved: \"" + path + "\" was read only in part");
  } else if (const std::optional<std::string> target = args.Value("--save")) {
    std::string savedAs;
    // Only Saved records a name for the output; NothingToSave prints a reason, while Canceled and
    // Failed only set the status here.
    switch (session.SaveBest(*target, &savedAs)) {
      case SaveOutcome::Saved:
        saved = savedAs;
        TellSavedName(*target, savedAs, args.Has("--json"));
        break;
      case SaveOutcome::NothingToSave:
        PrintError("nothing to save: the best choice is \"" + session.Display().bestChoice.text +
                   "\"");
        status = kExitFailed;
        break;
      case SaveOutcome::Canceled:
      case SaveOutcome::Failed: status = kExitFailed; break;
    }
  }
  if (const std::optional<std::string> plot = args.Value("--plot")) {
    // The plot is written whatever became of the save. A file that cannot be opened leaves the
    // stream failed, so the flush check reports that case too.
    std::ofstream out(*plot, std::ios::binary);
    out << GraphToSvg(session.Graph());
    if (!out.flush()) {
      PrintError("cannot write \"" + *plot + "\"");
      status = kExitFailed;
    }
  }
  // The report is printed even when the status is already failed: as JSON with --json, or as
  // tables otherwise.
  if (args.Has("--json"))
    PrintJson(session, path, saved);
  else
    PrintTable(session, saved);
  return status;
}

}  // namespace pelmora::cli

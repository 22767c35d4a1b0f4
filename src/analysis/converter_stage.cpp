/*
 * Runs one converter through its quality sequence. Each pass sets the title and writes to a
 * temporary path, then lets WorkConverterPass convert, read back and measure. It then commits the
 * outcome, empties Image 2 and removes the file. A pass that gives up ends the sequence and takes
 * the unrun passes off the candidate total.
 */
#include "analysis/converter_stage.h"

#include "analysis/candidate_work.h"
#include "base/error_codes.h"
#include "converters/converter_runner.h"
#include "platform/file_util.h"

namespace pelmora {

void RunConverterStage(RunContext& context, const TConverterInfo& converter,
                       const std::string& inputPath, TpelImage& image2,
                       std::chrono::milliseconds timeout) {
  const std::vector<int> qualities =
      ConverterQualities(converter, context.startQuality, context.step);
  for (size_t pass = 0; pass < qualities.size(); ++pass) {
    const int q = qualities[pass];
    // A stopped run leaves the loop without adjusting candidatesTotal.
    if (!context.StillRunning()) break;
    context.SetTitle(CandidatePhrase(CandidateKind::Converter, q, &converter));
    context.Pump();
    const std::string out = ConverterTempOutputPath(context.workFolder, q, converter.Extension);
    CandidateOutcome outcome = WorkConverterPass(
        OptionsOf(context), converter, inputPath, out, q, timeout, image2, &context.host,
        [&context] { context.host.Notify(HostEvent::Image2Changed); });
    CommitConverterPass(context, converter, q, outcome);
    // Emptied and announced after every pass, so no picture carries over into the next quality.
    image2.Clear();
    context.host.Notify(HostEvent::Image2Changed);
    RemoveFile(out);
    if (outcome.gaveUp) {
      // The passes after it are never measured.
      context.candidatesTotal -= static_cast<int>(qualities.size() - pass - 1);
      context.CandidateFinished();
      break;
    }
    context.CandidateFinished();
  }
}

}  // namespace pelmora

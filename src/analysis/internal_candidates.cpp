/*
 * Runs the internal JPEG, GIF and PNG candidates on the run's own thread. Each is split into a
 * work step that encodes and measures and a commit step that records the result into the context.
 */
#include "analysis/internal_candidates.h"

#include <string>

#include "analysis/candidate_work.h"
#include "analysis/quality_sequence.h"

namespace pelmora {

void RunInternalJpeg(RunContext& context) {
  for (const int q :
       QualitySequence(context.startQuality, context.step, !context.settings.jpgVar)) {
    if (!context.StillRunning()) break;
    context.SetTitle(CandidatePhrase(CandidateKind::Jpeg, q, nullptr));
    // Pumped after the title is set so the host can show it before the blocking work.
    context.Pump();
    CandidateOutcome outcome = WorkInternalJpeg(OptionsOf(context), q, &context.host);
    CommitInternalJpeg(context, q, outcome);
    context.CandidateFinished();
  }
}

void RunInternalGif(RunContext& context) {
  context.SetTitle(CandidatePhrase(CandidateKind::Gif, 0, nullptr));
  CandidateOutcome outcome = WorkInternalGif(OptionsOf(context), &context.host);
  CommitInternalGif(context, outcome);
  context.CandidateFinished();
}

void RunInternalPng(RunContext& context) {
  context.SetTitle(CandidatePhrase(CandidateKind::Png, 0, nullptr));
  // The PNG work gets a pump callback, which lets the host stay responsive while it runs.
  CandidateOutcome outcome =
      WorkInternalPng(OptionsOf(context), &context.host, [&context] { context.Pump(); });
  CommitInternalPng(context, outcome);
  context.CandidateFinished();
}

}  // namespace pelmora

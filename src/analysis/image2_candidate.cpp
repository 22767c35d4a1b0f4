/*
 * Measures Image 2 as one candidate of a run. Its file size and size percentage go into a record,
 * and its pixels are resampled in place when their size differs from the reference. It is then
 * measured, offered to the best choice and plotted. A failed resampling ends with a listed row
 * that carries the error text and no point.
 */
#include "analysis/image2_candidate.h"

#include <memory>

#include "analysis/candidate_measure.h"
#include "analysis/image_resample.h"
#include "analysis/similarity.h"
#include "base/error_codes.h"

namespace pelmora {

void RunImage2Candidate(RunContext& context, TpelImage& image2) {
  context.SetTitle(": analyzing Image 2...");
  CandidateRecord record;
  record.name = kImage2Name;
  record.size = image2.ImageInfo().FileSize;
  record.sizePercent = context.SizePercent(record.size);
  const Dib& reference = *context.reference;
  const Dib* pixels = image2.DibHandle();
  if (pixels->Width() != reference.Width() || pixels->Height() != reference.Height()) {
    ErrorCode error = ecNone;
    std::unique_ptr<TpelImage> resampled =
        ResampledCopy(*pixels, reference.Width(), reference.Height(),
                      InterpolationOrBilinear(context.settings.interpolation), &error);
    // A failed resample still adds the row, holding only the name, the size and the error text.
    if (!resampled) {
      record.error = std::string(ErrorText(error));
      context.candidates.push_back(record);
      return;
    }
    // Image 2 keeps its information record (file name and size) with the new pixels.
    std::unique_ptr<Dib> dib = resampled->ReleaseHandle();
    TpelImageInfo info = image2.ImageInfo();
    image2.AttachHandle(std::move(dib));
    image2.ImageInfo() = info;
    image2.ImageInfo().MarkModified();  // the record now goes with other pixels
    // The host is told because Image 2 now holds different pixels.
    context.host.Notify(HostEvent::Image2Changed);
  }
  const SimilarityMeasures measures = MeasureCandidate(context, *image2.DibHandle(), record);
  record.accepted = context.best.OfferImage2(measures, context.userSimilarity, record.size);
  record.plotted = context.PlotSingle(kImage2Name, kBlack, PlottedSimilarity(context, measures),
                                      record.size, record);
  context.candidates.push_back(record);
}

}  // namespace pelmora

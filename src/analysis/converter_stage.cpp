#include "analysis/converter_stage.h"

#include <cstdlib>
#include <optional>

#include "analysis/quality_sequence.h"
#include "analysis/similarity.h"
#include "base/error_codes.h"
#include "converters/converter_runner.h"
#include "platform/file_util.h"
#include "platform/text_case.h"

namespace pelmora {

namespace {

// Reports a failed output: the error label, its hint, and a line in "Errors.log".
void ReportFailure(RunContext& context, const std::string& text) {
  context.display.lastError = {text, LastErrorHint(text)};
  AppendErrorLog(context.image1, text);
  context.host.Notify(HostEvent::DisplayChanged);
}

}  // namespace

uint64_t LargestConverterOutput(int width, int height) {
  const uint64_t pixels = static_cast<uint64_t>(std::abs(width)) * static_cast<uint64_t>(std::abs(height));
  return pixels * 3 * 4 + kConverterOutputSlack;
}

void RunConverterStage(RunContext& context, const TConverterInfo& converter,
                       const std::string& inputPath, TpelImage& image2,
                       std::chrono::milliseconds timeout) {
  const bool hasQuality = HasQualityPlaceholder(converter.Parameters);
  const std::string caption = ConverterCaption(converter);
  int q = context.startQuality;
  while (context.StillRunning()) {
    std::string phrase = ": analyzing " + caption;
    if (hasQuality) phrase += " " + std::to_string(q);
    context.SetTitle(phrase + "...");
    context.Pump();
    const std::string out = ConverterTempOutputPath(context.workFolder, q, converter.Extension);
    RemoveFile(out);
    const ConverterResult run = RunConverter(converter, inputPath, out, q, timeout, &context.host);
    std::string prefix(run.ErrorPrefix());
    const bool gaveUp = !prefix.empty();

    if (run.status != ConverterRunStatus::Stopped && context.StillRunning()) {
      CandidateRecord record;
      record.name = ConverterResultName(converter, q);
      if (hasQuality) record.quality = q;
      const uint64_t largest = LargestConverterOutput(context.image1.width, context.image1.height);
      if (!gaveUp && RegularFileExists(out) && FileSizeOf(out).value_or(0) > static_cast<int64_t>(largest)) {
        // Far larger than any encoding of the picture: refused before a byte of it is read.
        prefix = kReadWriteErrorPrefix;
        image2.Clear();
      } else if (!gaveUp && RegularFileExists(out)) {
        const uint8_t error = image2.LoadFromFile(out);
        // A PNG output that a reader calls "unknown format" part-way is still taken.
        if (error != ecNone &&
            !(AsciiUpper(converter.Extension) == "PNG" && error == ecUnknownFormat)) {
          prefix = kOpenErrorPrefix;
          image2.Clear();
        }
        context.host.Notify(HostEvent::Image2Changed);
      } else {
        image2.Clear();
      }
      if (!image2.IsEmpty()) {
        record.size = image2.ImageInfo().FileSize;
        record.sizePercent = context.SizePercent(record.size);
      }
      const Dib& reference = *context.reference;
      const Dib* pixels = image2.DibHandle();
      const bool sameSize = pixels && pixels->Width() == reference.Width() &&
                            pixels->Height() == reference.Height();
      if (!sameSize)
        record.error = ConverterErrorText(prefix, converter, q, context.startQuality);
      double rgb = 0;
      if (context.similarityAxis) {
        if (sameSize) {
          double gray = 0;
          rgb = MeasureSimilarity(reference, *pixels, &gray, false, &context.host);
          record.rgb = rgb;
          record.gray = gray;
          record.accepted =
              context.best.OfferExternal(rgb, gray, context.userSimilarity, record.size,
                                         record.name, converter.Extension, out);
        } else {
          ReportFailure(context, record.error);
        }
      }
      // A similarity of 0 means a failed result when similarities are shown; without a
      // similarity axis only an output that could be read has a size to plot.
      const bool plot = context.similarityAxis ? rgb != 0 : !image2.IsEmpty();
      if (plot) {
        record.plotted = hasQuality ? context.PlotQuality(converter.SeriesIndex, q, rgb, record.size)
                                    : context.PlotSingle(caption, converter.Color, rgb, record.size);
      }
      context.candidates.push_back(record);
    }
    image2.Clear();
    context.host.Notify(HostEvent::Image2Changed);
    RemoveFile(out);
    if (q == 100 || !hasQuality || gaveUp) break;
    q = NextQuality(q, context.step);
  }
}

}  // namespace pelmora

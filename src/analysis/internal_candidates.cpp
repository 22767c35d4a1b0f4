#include "analysis/internal_candidates.h"

#include <memory>
#include <string>

#include "analysis/quality_sequence.h"
#include "analysis/similarity.h"
#include "base/error_codes.h"
#include "codecs/format_manager.h"
#include "platform/halftone_convert.h"

namespace pelmora {

namespace {

uint64_t StreamSize(const MemoryStream& stream) { return static_cast<uint64_t>(stream.Size()); }

// Reads the work stream back in `format` and measures it against the reference. False (with the
// codec's text in record.error) when nothing could be read.
bool ReadBackAndMeasure(RunContext& context, ImageFileFormat format, CandidateRecord& record) {
  TpelImageFileMgr& manager = ImageFileManager();
  context.work.Seek(0);
  const std::unique_ptr<Dib> candidate = manager.LoadFromStream(&context.work, format);
  if (!candidate) {
    record.error = std::string(ErrorText(manager.LastError()));
    return false;
  }
  double gray = 0;
  record.rgb = MeasureSimilarity(*context.reference, *candidate, &gray, false, &context.host);
  record.gray = gray;
  return true;
}

// The GIF and PNG stages: write, and when the write succeeded read back, measure, offer, plot.
void RunSingleCoder(RunContext& context, const Dib& pixels, ImageFileFormat format, const char* name,
                    const char* label, const char* extension) {
  TpelImageFileMgr& manager = ImageFileManager();
  context.work.Clear();
  manager.SaveToStream(&context.work, format, &pixels);
  if (format == ffPNG) context.Pump();
  CandidateRecord record;
  record.name = name;
  if (manager.LastError() != ecNone) {
    record.error = std::string(ErrorText(manager.LastError()));
    context.candidates.push_back(record);
    context.work.Clear();
    return;
  }
  record.size = StreamSize(context.work);
  record.sizePercent = context.SizePercent(record.size);
  if (ReadBackAndMeasure(context, format, record)) {
    record.accepted = context.best.OfferInternal(*record.rgb, *record.gray,
                                                 context.userSimilarity, record.size, name,
                                                 extension, context.work.Data());
    record.plotted = context.PlotSingle(label, kGray, *record.rgb, record.size);
  }
  context.candidates.push_back(record);
  context.work.Clear();
}

}  // namespace

void RunInternalJpeg(RunContext& context) {
  TpelImageFileMgr& manager = ImageFileManager();
  for (const int q : QualitySequence(context.startQuality, context.step, !context.settings.jpgVar)) {
    if (!context.StillRunning()) break;
    context.SetTitle(": analyzing int JPG " + std::to_string(q) + "...");
    context.Pump();
    manager.SetQuality(q);
    context.work.Clear();
    manager.SaveToStream(&context.work, ffJPEG, context.reference);
    CandidateRecord record;
    record.name = "Int JPG_" + std::to_string(q);
    record.quality = q;
    record.size = StreamSize(context.work);
    record.sizePercent = context.SizePercent(record.size);
    double rgb = 0;
    if (context.similarityAxis && ReadBackAndMeasure(context, ffJPEG, record)) {
      rgb = *record.rgb;
      record.accepted = context.best.OfferInternal(rgb, *record.gray, context.userSimilarity,
                                                   record.size, record.name, ".jpg",
                                                   context.work.Data());
    } else if (manager.LastError() != ecNone && record.error.empty()) {
      record.error = std::string(ErrorText(manager.LastError()));
    }
    record.plotted = context.PlotQuality(0, q, rgb, record.size);
    context.candidates.push_back(record);
    context.work.Clear();
  }
}

void RunInternalGif(RunContext& context) {
  context.SetTitle(": analyzing int GIF...");
  const std::unique_ptr<Dib> halftone = ConvertTo8BitsHalftone(*context.reference);
  if (!halftone) {
    CandidateRecord record;
    record.name = "Int GIF";
    record.error = std::string(ErrorText(ecNoMemory));
    context.candidates.push_back(record);
    return;
  }
  RunSingleCoder(context, *halftone, ffGIF, "Int GIF", "int GIF", ".gif");
}

void RunInternalPng(RunContext& context) {
  context.SetTitle(": analyzing int PNG...");
  RunSingleCoder(context, *context.reference, ffPNG, "Int PNG", "int PNG", ".png");
}

}  // namespace pelmora

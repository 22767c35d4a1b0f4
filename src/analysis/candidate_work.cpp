/*
 * Does both halves of every analysis candidate: the internal JPEG, GIF and PNG writes through the
 * calling thread's format manager, and converter passes that run an external program and read its
 * output back. The work functions fill a CandidateOutcome with the size, its percentage of Image
 * 1's file, the similarities and the loss note. The internal work also keeps the encoded bytes
 * when the result could win. The commit functions take that outcome on the run's thread, offer it
 * to the best choice, plot it and append its record to context.candidates. The format manager
 * carries per-write state (quality, JpegPlan, JpegBlocks, PrepareWrite's record), so each write
 * sets it just before SaveToStream.
 */
#include "analysis/candidate_work.h"

#include <cstdlib>
#include <memory>

#include "analysis/candidate_measure.h"
#include "analysis/converter_metadata.h"
#include "analysis/converter_output.h"
#include "analysis/quality_sequence.h"
#include "analysis/similarity.h"
#include "base/error_codes.h"
#include "codecs/format_manager.h"
#include "codecs/jpeg/jpeg_written_blocks.h"
#include "converters/converter_runner.h"
#include "platform/file_util.h"
#include "platform/halftone_convert.h"
#include "platform/stream.h"

namespace pelmora {

namespace {

// Percent of Image 1's file: 2 500 bytes against a 10 000-byte Image 1 gives 25.
double SizePercent(const CandidateOptions& options, uint64_t size) {
  return static_cast<double>(size) * 100.0 / static_cast<double>(options.image1FileSize);
}

// Reads the stream back in `format` and measures it against the reference. False (with the
// codec's text in record.error) when nothing could be read.
bool ReadBackAndMeasure(const CandidateOptions& options, MemoryStream& work, ImageFileFormat format,
                        CandidateRecord& record, SimilarityMeasures& measures, AnalysisHost* host) {
  TpelImageFileMgr& manager = ImageFileManager();
  // Rewinds so the load starts at the first written byte rather than where the write stopped.
  work.Seek(0);
  const std::unique_ptr<Dib> candidate = manager.LoadFromStream(&work, format);
  if (!candidate) {
    record.error = std::string(ErrorText(manager.LastError()));
    return false;
  }
  measures = MeasureSimilarities(*options.reference, *candidate, false, host);
  RecordMeasures(measures, record);
  // Must follow the load: ImageInfo then describes the file as read back, which is what LossNote
  // judges.
  record.note = LossNote(options.metadata, manager.ImageInfo());
  return true;
}

// Only a result that reaches the threshold can become the best choice and needs its bytes.
void KeepBytesIfItMayWin(const CandidateOptions& options, MemoryStream& work,
                         CandidateOutcome& outcome) {
  // The criterion's value can be absent (an SSIM for a picture smaller than its window), and then
  // nothing is kept. With userSimilarity 99, a value of 98.7 drops the bytes, while 99.2 keeps
  // them if the note is empty. The buffer is moved out, not copied, and `work` is not read after
  // this.
  const std::optional<double> value = CriterionValueOf(options.criterion, outcome.measures);
  if (outcome.measured && value && *value >= options.userSimilarity && outcome.record.note.empty())
    outcome.bytes = std::move(work.Bytes());
}

// The GIF and PNG work: write, and when the write succeeded read back and measure.
CandidateOutcome WorkSingleCoder(const CandidateOptions& options, const Dib& pixels,
                                 ImageFileFormat format, const char* name, AnalysisHost* host,
                                 const std::function<void()>& afterWrite) {
  TpelImageFileMgr& manager = ImageFileManager();
  CandidateOutcome outcome;
  CandidateRecord& record = outcome.record;
  record.name = name;
  MemoryStream work;
  PrepareWrite(manager, options.metadata);
  manager.SaveToStream(&work, format, &pixels);
  // Runs before the error check, so it also runs after a failed write.
  if (afterWrite) afterWrite();
  if (manager.LastError() != ecNone) {
    record.error = std::string(ErrorText(manager.LastError()));
    outcome.wroteNothing = true;
    return outcome;
  }
  // The size is the written stream's length, taken before the read-back rewinds it.
  record.size = static_cast<uint64_t>(work.Size());
  record.sizePercent = SizePercent(options, record.size);
  outcome.measured = ReadBackAndMeasure(options, work, format, record, outcome.measures, host);
  // An unmeasured outcome never keeps bytes, because KeepBytesIfItMayWin requires
  // outcome.measured.
  KeepBytesIfItMayWin(options, work, outcome);
  return outcome;
}

void CommitSingleCoder(RunContext& context, CandidateOutcome& outcome, const char* label,
                       const char* extension) {
  CandidateRecord& record = outcome.record;
  if (outcome.measured) {
    // The note is tested first, so a result whose file lost a profile or transparency is never
    // even offered to the best choice.
    record.accepted =
        record.note.empty() &&
        context.best.OfferInternal(outcome.measures, context.userSimilarity, record.size,
                                   record.name, extension, outcome.bytes);
    record.plotted = context.PlotSingle(label, kGray, PlottedSimilarity(context, outcome.measures),
                                        record.size, record);
  }
  // Every outcome is appended, including a failed write that carries only its name and error.
  context.candidates.push_back(record);
}

}  // namespace

// Copies the run's state once, so work running on a worker thread reads only these options and
// never the shared context.
CandidateOptions OptionsOf(const RunContext& context) {
  CandidateOptions options;
  options.reference = context.reference;
  options.jpegPlan = context.jpegPlan;
  options.similarityAxis = context.similarityAxis;
  options.userSimilarity = context.userSimilarity;
  options.criterion = context.settings.criterion;
  options.image1FileSize = context.image1FileSize;
  options.startQuality = context.startQuality;
  options.image1Width = context.image1.width;
  options.image1Height = context.image1.height;
  // Starts from the program manager's settings and overrides only the effort, so the library
  // formats' own managers match the program's encoder otherwise.
  options.formatSettings = FormatManagerSettings::Of(ImageFileManager());
  options.formatSettings.effort = context.settings.effort;
  options.formatQualities = context.settings.formatQualities;
  options.step = context.step;
  options.metadata = CandidateMetadataOf(context.image1Metadata, context.settings.metadata,
                                         context.image1HasAlpha, context.settings.flatten);
  return options;
}

CandidateOutcome WorkInternalJpeg(const CandidateOptions& options, int quality,
                                  AnalysisHost* host) {
  TpelImageFileMgr& manager = ImageFileManager();
  CandidateOutcome outcome;
  CandidateRecord& record = outcome.record;
  // Quality must be set on this thread's manager before the write, since the same manager serves
  // every quality of the sequence.
  manager.SetQuality(quality);
  MemoryStream work;
  manager.JpegPlan = options.jpegPlan;
  // The read-back below reads exactly these bytes: it may take the coefficients from the write.
  if (options.similarityAxis) manager.JpegBlocks = std::make_shared<JpegWrittenBlocks>();
  PrepareWrite(manager, options.metadata);
  manager.SaveToStream(&work, ffJPEG, options.reference);
  // The plan applies to this write only; resetting it keeps later writes on this manager from
  // using the reference's transform.
  manager.JpegPlan.reset();
  record.name = "Int JPG_" + std::to_string(quality);
  record.quality = quality;
  record.size = static_cast<uint64_t>(work.Size());
  record.sizePercent = SizePercent(options, record.size);
  // Without a similarity axis there is no read-back: only the name, quality and size are recorded.
  if (options.similarityAxis &&
      ReadBackAndMeasure(options, work, ffJPEG, record, outcome.measures, host)) {
    outcome.measured = true;
  } else if (manager.LastError() != ecNone && record.error.empty()) {
    record.error = std::string(ErrorText(manager.LastError()));
  }
  // Dropped after the read-back so the next write on this manager starts without these
  // coefficients.
  manager.JpegBlocks.reset();
  KeepBytesIfItMayWin(options, work, outcome);
  return outcome;
}

CandidateOutcome WorkInternalGif(const CandidateOptions& options, AnalysisHost* host) {
  // GIF is written from an 8-bit halftone copy; when the copy cannot be made, the result is
  // reported as out of memory and nothing is written.
  const std::unique_ptr<Dib> halftone = ConvertTo8BitsHalftone(*options.reference);
  if (!halftone) {
    CandidateOutcome outcome;
    outcome.record.name = "Int GIF";
    outcome.record.error = std::string(ErrorText(ecNoMemory));
    outcome.wroteNothing = true;
    return outcome;
  }
  return WorkSingleCoder(options, *halftone, ffGIF, "Int GIF", host, {});
}

CandidateOutcome WorkInternalPng(const CandidateOptions& options, AnalysisHost* host,
                                 const std::function<void()>& afterWrite) {
  // PNG writes the 24-bit reference itself, with no conversion.
  return WorkSingleCoder(options, *options.reference, ffPNG, "Int PNG", host, afterWrite);
}

CandidateOutcome WorkConverterPass(const CandidateOptions& options, const TConverterInfo& converter,
                                   const std::string& inputPath, const std::string& outputPath,
                                   int quality, std::chrono::milliseconds timeout, TpelImage& slot,
                                   AnalysisHost* host, const std::function<void()>& onRead) {
  CandidateOutcome outcome;
  outcome.outputPath = outputPath;
  // Removed first so a file left by an earlier pass cannot be taken for this pass's output.
  RemoveFile(outputPath);
  const ConverterResult run =
      RunConverter(converter, inputPath, outputPath, quality, timeout, host);
  std::string prefix(run.ErrorPrefix());
  // A non-empty prefix means the converter gave up; the prefix may still be replaced below by a
  // size or decode failure.
  outcome.gaveUp = !prefix.empty();
  // Returning here leaves the record unnamed, and CommitConverterPass drops a stopped outcome
  // without appending it.
  if (run.status == ConverterRunStatus::Stopped || (host && !host->StillRunning())) {
    outcome.stopped = true;
    return outcome;
  }
  CandidateRecord& record = outcome.record;
  record.name = ConverterResultName(converter, quality);
  // Only converters whose template has the quality placeholder record a quality.
  if (HasQualityPlaceholder(converter.Parameters)) record.quality = quality;
  // The bound comes from Image 1's full size, not from the possibly reduced reference.
  const uint64_t largest = LargestConverterOutput(options.image1Width, options.image1Height);
  if (!outcome.gaveUp && RegularFileExists(outputPath) &&
      FileSizeOf(outputPath).value_or(0) > static_cast<int64_t>(largest)) {
    // Far larger than any encoding of the picture: refused before a byte of it is read.
    prefix = kReadWriteErrorPrefix;
    slot.Clear();
  } else if (!outcome.gaveUp && RegularFileExists(outputPath)) {
    // Before the read-back: the size measured is the size of the file that would be saved.
    CarryMetadataInto(outputPath, converter.Extension, options.metadata);
    // The folder part including its last '/'. For example, "/w/p3/out.webp" gives "/w/p3/". With
    // no '/', npos + 1 wraps to 0 and the folder is empty.
    const std::string passFolder = outputPath.substr(0, outputPath.rfind('/') + 1);
    const std::string_view failed = LoadConverterOutput(converter, outputPath, passFolder, quality,
                                                        largest, slot, timeout, host);
    if (!failed.empty()) {
      prefix = failed;
      // Counts as a stop, not a failure, only when the converter has a decoder and the host no
      // longer runs.
      outcome.decodeStopped = !converter.Decode.empty() && host && !host->StillRunning();
    }
    if (onRead) onRead();
  } else {
    // No output file, or the converter gave up: the slot is emptied so the pass reads as
    // unreadable.
    slot.Clear();
  }
  outcome.readable = !slot.IsEmpty();
  if (outcome.readable) {
    // The slot's file size, taken after CarryMetadataInto, so it counts the carried metadata.
    record.size = slot.ImageInfo().FileSize;
    record.sizePercent = SizePercent(options, record.size);
  }
  const Dib& reference = *options.reference;
  const Dib* pixels = slot.DibHandle();
  // A missing output and an output of another size both fail here, and the error text is built
  // from whatever prefix was last set.
  const bool sameSize =
      pixels && pixels->Width() == reference.Width() && pixels->Height() == reference.Height();
  if (!sameSize)
    record.error = ConverterErrorText(prefix, converter, quality, options.startQuality);
  // Only a same-size output is measured, and its loss note judges the file as the slot read it.
  if (options.similarityAxis && sameSize) {
    outcome.measures = MeasureSimilarities(reference, *pixels, false, host);
    RecordMeasures(outcome.measures, record);
    outcome.measured = true;
    record.note = LossNote(options.metadata, slot.ImageInfo());
  }
  return outcome;
}

void CommitInternalJpeg(RunContext& context, int quality, CandidateOutcome& outcome) {
  CandidateRecord& record = outcome.record;
  // Stays 0 when unmeasured, and the point is still passed to PlotQuality on series 0.
  double rgb = 0;
  if (outcome.measured) {
    rgb = PlottedSimilarity(context, outcome.measures);
    record.accepted = record.note.empty() &&
                      context.best.OfferInternal(outcome.measures, context.userSimilarity,
                                                 record.size, record.name, ".jpg", outcome.bytes);
  }
  record.plotted = context.PlotQuality(0, quality, rgb, record.size, record);
  context.candidates.push_back(record);
}

void CommitInternalGif(RunContext& context, CandidateOutcome& outcome) {
  CommitSingleCoder(context, outcome, "int GIF", ".gif");
}

void CommitInternalPng(RunContext& context, CandidateOutcome& outcome) {
  CommitSingleCoder(context, outcome, "int PNG", ".png");
}

void CommitConverterPass(RunContext& context, const TConverterInfo& converter, int quality,
                         CandidateOutcome& outcome) {
  // A stopped pass adds nothing, not even a line in the list of results.
  if (outcome.stopped) return;
  CandidateRecord& record = outcome.record;
  double rgb = 0;
  // Errors are reported only with a similarity axis; without one, a failed pass simply has no
  // point.
  if (context.similarityAxis) {
    if (outcome.measured) {
      rgb = PlottedSimilarity(context, outcome.measures);
      record.accepted =
          record.note.empty() &&
          context.best.OfferExternal(outcome.measures, context.userSimilarity, record.size,
                                     record.name, converter.Extension, outcome.outputPath);
    } else if (!outcome.decodeStopped) {
      // A failed output: the error label, its hint, and a line in "Errors.log".
      context.display.lastError = {record.error, LastErrorHint(record.error)};
      AppendErrorLog(context.image1, record.error);
      context.host.Notify(HostEvent::DisplayChanged);
    }
  }
  // A similarity of 0 means a failed result when similarities are shown; without a similarity
  // axis only an output that could be read has a size to plot.
  const bool plot = context.similarityAxis ? rgb != 0 : outcome.readable;
  if (plot) {
    // A converter with a quality placeholder adds to its own series at this quality; one without
    // it gets a single point with its caption and colour.
    record.plotted =
        HasQualityPlaceholder(converter.Parameters)
            ? context.PlotQuality(converter.SeriesIndex, quality, rgb, record.size, record)
            : context.PlotSingle(ConverterCaption(converter), converter.Color, rgb, record.size,
                                 record);
  }
  context.candidates.push_back(record);
}

std::vector<int> ConverterQualities(const TConverterInfo& converter, int startQuality, int step) {
  if (!HasQualityPlaceholder(converter.Parameters)) return {startQuality};
  std::vector<int> qualities;
  // The loop ends only when NextQuality yields exactly 100, and the start quality is always the
  // first entry.
  for (int q = startQuality;; q = NextQuality(q, step)) {
    qualities.push_back(q);
    if (q == 100) break;
  }
  return qualities;
}

std::string CandidatePhrase(CandidateKind kind, int quality, const TConverterInfo* converter) {
  switch (kind) {
    case CandidateKind::Jpeg: return ": analyzing int JPG " + std::to_string(quality) + "...";
    case CandidateKind::Gif: return ": analyzing int GIF...";
    case CandidateKind::Png: return ": analyzing int PNG...";
    case CandidateKind::Library: return ": analyzing library formats...";
    // The converter case falls through to the shared tail below, which dereferences `converter`,
    // so it must be non-null for this kind.
    case CandidateKind::Converter: break;
  }
  std::string phrase = ": analyzing " + ConverterCaption(*converter);
  // For example, a converter with the placeholder at quality 80 gives ": analyzing " + caption + "
  // 80...".
  if (HasQualityPlaceholder(converter->Parameters)) phrase += " " + std::to_string(quality);
  return phrase + "...";
}

}  // namespace pelmora

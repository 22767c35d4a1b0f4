/*
 * Works out, from picture sizes read through the given reader, which pictures a batch will reduce
 * and how many files it can analyse at once, then turns that plan into the two messages shown
 * before the run. PlanBatch runs PlanReduction on each readable size and records each reduction in
 * list order. It keeps the largest per-worker memory estimate from BatchWorkerBytes, and
 * WorkersWithinMemory caps the asked count with it. ReductionAnnouncement and WorkersAnnouncement
 * only format a finished plan.
 */
#include "batch/batch_plan.h"

#include <cmath>

#include "analysis/reduction.h"
#include "batch/batch_list.h"
#include "platform/number_format.h"

namespace pelmora {

namespace {

std::string SizeText(ImageDimensions d) {
  return std::to_string(d.width) + "x" + std::to_string(d.height);
}

uint64_t Pixels(ImageDimensions d) {
  return static_cast<uint64_t>(d.width) * static_cast<uint64_t>(d.height);
}

std::string GigabytesText(uint64_t bytes) {
  // Bytes over 2^30, rounded to one decimal: 1288490188 bytes gives 12 after scaling by ten, so
  // "1.2 GB".
  return ShortestDecimal(std::nearbyint(static_cast<double>(bytes) / (1u << 30) * 10) / 10) + " GB";
}

}  // namespace

uint64_t BatchWorkerBytes(uint64_t pixels, uint64_t referencePixels) {
  // For 4000x3000 reduced to 1000x750: 7 x 12000000 + 10 x 750000 + 8388608 = 99888608 bytes,
  // about 95 MB.
  return kBytesPerPicturePixel * pixels + kBytesPerReferencePixel * referencePixels + kWorkerBase;
}

int WorkersWithinMemory(int asked, uint64_t workerBytes, std::optional<uint64_t> available) {
  // Unknown memory, a zero estimate or at most one worker leave the count as asked.
  if (!available || workerBytes == 0 || asked <= 1) return asked;
  const uint64_t fit = *available / workerBytes;
  // The fit is clamped to between 1 and `asked`: 2.5 GB available for 1.2 GB workers with 8 asked
  // gives 2.
  return static_cast<int>(std::max<uint64_t>(1, std::min<uint64_t>(fit, asked)));
}

BatchPlan PlanBatch(const std::string& inputFolder, const std::vector<std::string>& fileNames,
                    const Settings& settings, int asked, std::optional<uint64_t> available,
                    const DimensionsReader& readDimensions) {
  BatchPlan plan;
  plan.files = static_cast<int>(fileNames.size());
  plan.asked = plan.workers = asked;
  plan.maxArea = MaxArea(settings);
  plan.availableBytes = available.value_or(0);
  const bool manyAtOnce = asked > 1 && fileNames.size() > 1;
  // Without auto-resize or parallel work no size is read, so pictures stays 0, reductions stays
  // empty and workers stays asked.
  if (!settings.autoResize && !manyAtOnce) return plan;
  for (const std::string& name : fileNames) {
    const std::optional<ImageDimensions> size = readDimensions(BatchFilePath(inputFolder, name));
    // A file whose size cannot be read is neither counted in pictures nor weighed in the memory
    // estimate.
    if (!size) continue;
    ++plan.pictures;
    const ReductionPlan reduction = PlanReduction(size->width, size->height, settings);
    ImageDimensions reference = *size;
    if (reduction.reduce) {
      reference = {reduction.width, reduction.height};
      plan.reductions.push_back({name, *size, reference});
    }
    const uint64_t bytes = BatchWorkerBytes(Pixels(*size), Pixels(reference));
    // Strict comparison keeps the earliest of equally demanding files as largestFile.
    if (bytes > plan.workerBytes) {
      plan.workerBytes = bytes;
      plan.largestFile = name + " (" + SizeText(*size) + ")";
    }
  }
  // With only auto-resize on, the sizes are read for the reductions but workers stays as asked.
  if (manyAtOnce) plan.workers = WorkersWithinMemory(asked, plan.workerBytes, available);
  return plan;
}

std::string ReductionAnnouncement(const BatchPlan& plan) {
  if (plan.reductions.empty()) return {};
  const size_t count = plan.reductions.size();
  std::string text = "Reducing " + std::to_string(count) + " of " + std::to_string(plan.pictures) +
                     (plan.pictures == 1 ? " picture" : " pictures") + " (more than " +
                     std::to_string(plan.maxArea) +
                     " pixels) before they are analysed and written: ";
  constexpr size_t kNamed = 3;
  // Only the first three are named; with 8 reductions the rest become " and 5 more".
  for (size_t i = 0; i < count && i < kNamed; ++i) {
    const BatchReduction& r = plan.reductions[i];
    text += (i ? ", " : "") + r.fileName + " " + SizeText(r.from) + " to " + SizeText(r.to);
  }
  if (count > kNamed) text += " and " + std::to_string(count - kNamed) + " more";
  return text;
}

std::string WorkersAnnouncement(const BatchPlan& plan) {
  // Nothing to say unless memory lowered the count below what was asked.
  if (!plan.CappedByMemory()) return {};
  return "Analysing " + std::to_string(plan.workers) + (plan.workers == 1 ? " file" : " files") +
         " at once instead of " + std::to_string(plan.asked) + ": one analysis of " +
         plan.largestFile + " needs about " + GigabytesText(plan.workerBytes) + " and " +
         GigabytesText(plan.availableBytes) + " of memory is available";
}

}  // namespace pelmora

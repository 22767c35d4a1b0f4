// What a batch tells before it starts: which pictures it will reduce and to what size, and how
// many files it analyses at once within the machine's memory. Both come from the pictures'
// sizes, read from their headers (codecs/image_dimensions.h), not by decoding them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/settings.h"
#include "codecs/image_dimensions.h"

namespace pelmora {

struct BatchReduction {
  std::string fileName;
  ImageDimensions from;
  ImageDimensions to;
};

struct BatchPlan {
  int files = 0;                           // files of the run
  int pictures = 0;                        // of them, those whose size could be read
  uint64_t maxArea = 0;                    // pictures with more pixels are reduced
  std::vector<BatchReduction> reductions;  // in list order
  // Files analysed at once: `asked` (--jobs, the Jobs setting), lowered to what fits.
  int asked = 1;
  int workers = 1;
  std::string largestFile;      // the picture that needs the most memory
  uint64_t workerBytes = 0;     // one worker's memory for it
  uint64_t availableBytes = 0;  // MemAvailable when the plan was made; 0 when unknown
  bool CappedByMemory() const { return workers < asked; }
};

// One worker's memory for a picture of `pixels` analysed at `referencePixels` (the reduced
// size, or the picture's own):
//   kBytesPerPicturePixel x pixels + kBytesPerReferencePixel x referencePixels + kWorkerBase.
// The picture is held as read (3 bytes a pixel) and, after a reduction, restored to full size
// to measure the loss; the reference, its candidates' encoded and decoded copies, the JPEG
// plan's coefficients and the similarity buffers scale with the reference. Measured with
// /usr/bin/time -v (maximum resident size, less the 8 MB of an analysis of a 16 x 16 picture)
// of `pelmora-cli analyze --jobs 1 --no-converters` on photos of 4000 x 3000 reduced to
// 1000 x 750 (82 MB), of 4000 x 3000 not reduced (181 MB) and of 2000 x 1500 reduced to
// 1000 x 750 (27 MB): 6.4 and 9.4 bytes a pixel, rounded up. External converters run as
// processes of their own and are not counted.
inline constexpr uint64_t kBytesPerPicturePixel = 7;
inline constexpr uint64_t kBytesPerReferencePixel = 10;
inline constexpr uint64_t kWorkerBase = 8u << 20;
uint64_t BatchWorkerBytes(uint64_t pixels, uint64_t referencePixels);

// `asked` lowered so that that many workers of `workerBytes` fit in `available` (at least 1);
// `asked` itself when the available memory is not known.
int WorkersWithinMemory(int asked, uint64_t workerBytes, std::optional<uint64_t> available);

using DimensionsReader = std::function<std::optional<ImageDimensions>(const std::string& path)>;

// The plan for the files `fileNames` of `inputFolder`, with `settings` checked as an analysis
// checks them (CheckedOptions), `asked` files at once and `available` bytes of memory. Sizes are
// read only when they matter: the reduction is on, or more than one file runs at once.
BatchPlan PlanBatch(const std::string& inputFolder, const std::vector<std::string>& fileNames,
                    const Settings& settings, int asked, std::optional<uint64_t> available,
                    const DimensionsReader& readDimensions = ReadImageDimensions);

// "Reducing 1 of 3 pictures (more than 1228800 pixels) before they are analysed and written:
// retina.jpg 1411x1411 to 1058x1058",
// naming at most three of them ("and 5 more"); empty when none is reduced.
std::string ReductionAnnouncement(const BatchPlan& plan);
// "Analysing 2 files at once instead of 8: one analysis of big.png (4000x3000) needs about
// 1.2 GB and 2.5 GB of memory is available"; empty when not capped.
std::string WorkersAnnouncement(const BatchPlan& plan);

}  // namespace pelmora

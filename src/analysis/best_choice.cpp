/*
 * Tracks the winning result of one analysis run. StartRun clears every field, then each candidate
 * is offered through one of three Offer methods that share the criterion test in Reaches and the
 * field copy in Take, and Decide settles the final name after the last candidate. Internal winners
 * keep their bytes in BestData, while external winners live in the best file under folder_, so
 * BestFilePath, CanSave and the moves depend on SetFolder having been called first.
 */
#include "analysis/best_choice.h"

#include "analysis/result_file_move.h"
#include "platform/file_util.h"

namespace pelmora {

void BestChoice::StartRun(SimilarityCriterion criterion) {
  criterion_ = criterion;
  BestSsim.reset();
  BestSize = kNoBestSize;
  BestData.clear();
  BestExtension.clear();
  BestName.clear();
  BestRgbSimilarity = 0;
  BestGraySimilarity = 0;
}

std::optional<double> BestChoice::CriterionValue(const SimilarityMeasures& m) const {
  return CriterionValueOf(criterion_, m);
}

bool BestChoice::Reaches(const SimilarityMeasures& m, double threshold) const {
  const std::optional<double> value = CriterionValue(m);
  return value && *value >= threshold;
}

void BestChoice::Take(const SimilarityMeasures& m, uint64_t size, const std::string& name) {
  BestSize = size;
  BestRgbSimilarity = m.rgb;
  BestGraySimilarity = m.gray;
  BestSsim = m.ssim;
  BestName = name;
}

bool BestChoice::OfferInternal(const SimilarityMeasures& m, double threshold, uint64_t size,
                               const std::string& name, const std::string& extension,
                               std::span<const uint8_t> bytes) {
  // BestSize starts at kNoBestSize, so the first result that reaches the threshold always wins; a
  // tie keeps the earlier winner.
  if (!Reaches(m, threshold) || !(size < BestSize)) return false;
  Take(m, size, name);
  BestData.assign(bytes.begin(), bytes.end());
  BestExtension = extension;
  return true;
}

bool BestChoice::OfferImage2(const SimilarityMeasures& m, double threshold, uint64_t size) {
  if (!Reaches(m, threshold) || !(size < BestSize)) return false;
  Take(m, size, kImage2Name);
  BestData.clear();
  // BestExtension is left as it was, so BestFilePath still names the earlier winner's file;
  // deleting it keeps CanSave from finding stale bytes.
  DeleteBestFile();
  return true;
}

bool BestChoice::OfferExternal(const SimilarityMeasures& m, double threshold, uint64_t size,
                               const std::string& name, const std::string& extension,
                               const std::string& outputPath) {
  if (!Reaches(m, threshold) || !(size <= BestSize)) return false;
  if (folder_.empty()) return false;
  const std::string bestFile = folder_ + "Best." + extension;
  // The earlier best file with this extension is removed so the move does not meet an existing
  // name.
  RemoveFile(bestFile);
  if (!MoveResultFile(outputPath, bestFile)) return false;
  Take(m, size, name);
  BestData.clear();
  BestExtension = "." + extension;
  return true;
}

void BestChoice::Decide(bool similarityAxis, double threshold, double gain,
                        uint64_t image1FileSize) {
  if (!similarityAxis) {
    BestData.clear();
    DeleteBestFile();
    BestExtension.clear();
    BestName.clear();
    BestRgbSimilarity = BestGraySimilarity = 0;
    BestSsim.reset();
    return;
  }
  // A threshold above the criterion's maximum, or NaN, skips the Original rule.
  if (!(threshold <= CriterionMaximum(criterion_))) return;
  // Example: gain 10 and a 1000-byte Image 1 give a limit of 900; a best of 950 bytes becomes
  // Original, while 899 stays. With nothing accepted, BestSize is still UINT64_MAX, which is
  // always above the limit.
  if (static_cast<double>(BestSize) >= (1.0 - gain / 100.0) * static_cast<double>(image1FileSize)) {
    BestSize = image1FileSize;
    BestRgbSimilarity = BestGraySimilarity = 100;
    BestSsim = 1.0;
    BestData.clear();
    DeleteBestFile();
    BestExtension.clear();  // Image 1's file stays as it is: no result's extension applies
    BestName = kOriginalName;
  }
}

std::string BestChoice::BestFilePath() const {
  return folder_.empty() ? std::string() : folder_ + "Best" + BestExtension;
}

bool BestChoice::CanSave() const { return !BestData.empty() || RegularFileExists(BestFilePath()); }

void BestChoice::DeleteBestFile() const { RemoveFile(BestFilePath()); }

}  // namespace pelmora

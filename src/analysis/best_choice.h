// The best choice of an analysis: the smallest result whose similarity (the RGB similarity, or
// SSIM when that is the criterion) reaches the user's threshold, where its bytes lie (a copy of an
// internal coder's stream, or the best file that a converter's output was moved to), and the final
// rules "Original" and "Not analyzed".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/similarity.h"
#include "analysis/similarity_criterion.h"

namespace pelmora {

inline constexpr uint64_t kNoBestSize = UINT64_MAX;
inline constexpr const char* kOriginalName = "Original";
inline constexpr const char* kImage2Name = "Image 2";
inline constexpr const char* kNotAnalyzedName = "Not analyzed";

class BestChoice {
 public:
  // The state a run starts from: no size yet, no name, no extension, similarities 0. BestData
  // is emptied (the best file of an earlier run stays until a newer winner replaces it).
  void StartRun(SimilarityCriterion criterion = SimilarityCriterion::Rgb);
  SimilarityCriterion Criterion() const { return criterion_; }
  // The value of a result that the threshold is compared with; none when the criterion's
  // measure was not taken (an SSIM of a picture smaller than its window).
  std::optional<double> CriterionValue(const SimilarityMeasures& m) const;
  // What LoadImage1, Adapt 2 and the reduction do: the bytes are dropped, Save has nothing.
  void DropData() { BestData.clear(); }

  // Acceptance: the criterion's value (the RGB similarity, or SSIM) reaches the threshold (a
  // result without that value is never taken) and the size is strictly below the best so far.
  // The stream's bytes are copied into BestData.
  bool OfferInternal(const SimilarityMeasures& m, double threshold, uint64_t size,
                     const std::string& name, const std::string& extension,
                     std::span<const uint8_t> bytes);
  // Image 2 itself: the threshold is reached and the size strictly smaller. BestData is emptied
  // and the best file deleted; BestExtension stays.
  bool OfferImage2(const SimilarityMeasures& m, double threshold, uint64_t size);
  // An external converter's output file: the threshold is reached and the size not above the
  // best (an equal size replaces the earlier one). The file is moved to the best file ("Best." +
  // extension in the work folder); when that move fails the result is not taken, so the best
  // choice always names bytes that exist.
  bool OfferExternal(const SimilarityMeasures& m, double threshold, uint64_t size,
                     const std::string& name, const std::string& extension,
                     const std::string& outputPath);

  // After the last candidate. No similarity axis: nothing is named. Otherwise, with a threshold
  // of at most 100 (1 for SSIM), "Original" when BestSize >= (1 - gain / 100) x image1FileSize
  // (always when nothing was accepted). A threshold above 100 leaves the name empty. Nothing
  // named and "Original" have no bytes, no best file and no extension.
  void Decide(bool similarityAxis, double threshold, double gain, uint64_t image1FileSize);

  // The work folder of the session (with its trailing '/'), where the best file lives.
  void SetFolder(const std::string& folder) { folder_ = folder; }
  // The work folder + "Best" + BestExtension; empty before a folder was set.
  std::string BestFilePath() const;
  // Save has something to write: BestData, or the best file on disk.
  bool CanSave() const;
  // The best file is removed (when it exists).
  void DeleteBestFile() const;

  uint64_t BestSize = kNoBestSize;
  std::vector<uint8_t> BestData;
  std::string BestExtension;  // with its dot: ".jpg"
  std::string BestName;       // empty: "Not analyzed"
  double BestRgbSimilarity = 0;
  double BestGraySimilarity = 0;
  std::optional<double> BestSsim;  // 1 for "Original"; none when not measured

 private:
  bool Reaches(const SimilarityMeasures& m, double threshold) const;
  void Take(const SimilarityMeasures& m, uint64_t size, const std::string& name);

  std::string folder_;
  SimilarityCriterion criterion_ = SimilarityCriterion::Rgb;
};

}  // namespace pelmora

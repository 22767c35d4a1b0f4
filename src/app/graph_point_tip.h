// What the graph's tooltip says about a point: the result's name, its quality, its size in
// bytes and in percent of Image 1's file, and its similarities.
#pragma once

#include <cstdint>
#include <optional>

#include <QString>

namespace pelmora {

struct CandidateRecord;

struct PointTip {
  QString name;
  std::optional<int> quality;
  std::optional<uint64_t> bytes;
  std::optional<double> sizePercent;
  std::optional<double> rgb;
  std::optional<double> gray;
  std::optional<double> ssim;
};

// The one place where a result's record becomes a tooltip: a measure the record gains (such as
// SSIM) is copied here.
PointTip PointTipOf(const CandidateRecord& record);

// One line each, as far as the tip has them:
//   Int JPG_44
//   Quality: 44
//   Size: 30000 bytes (15 %)
//   RGB similarity: 99.1 %
//   Gray similarity: 99.5 %
//   SSIM: 0.9876
QString PointTipText(const PointTip& tip);

}  // namespace pelmora

/*
 * Turns a CandidateRecord into a PointTip and a PointTip into the tooltip text, one line for each
 * value the tip has, after the name.
 */
#include "app/graph_point_tip.h"

#include <cmath>

#include <QStringList>

#include "analysis/candidate_record.h"
#include "platform/number_format.h"

namespace pelmora {

namespace {

QString Decimal(double value) { return QString::fromStdString(ShortestDecimal(value)); }

}  // namespace

PointTip PointTipOf(const CandidateRecord& record) {
  PointTip tip;
  tip.name = QString::fromStdString(record.name);
  tip.quality = record.quality;
  tip.bytes = record.size;
  tip.sizePercent = record.sizePercent;
  tip.rgb = record.rgb;
  tip.gray = record.gray;
  tip.ssim = record.ssim;
  return tip;
}

QString PointTipText(const PointTip& tip) {
  QStringList lines{tip.name};
  if (tip.quality) lines << QString("Quality: %1").arg(*tip.quality);
  if (tip.bytes) {
    QString size = QString("Size: %1 bytes").arg(*tip.bytes);
    if (tip.sizePercent)
      size += " (" + Decimal(std::nearbyint(*tip.sizePercent * 100) / 100) + " %)";
    lines << size;
  }
  if (tip.rgb) lines << "RGB similarity: " + Decimal(*tip.rgb) + " %";
  if (tip.gray) lines << "Gray similarity: " + Decimal(*tip.gray) + " %";
  // SSIM is rounded to six decimals, while the similarity percentages are shown as they are given.
  if (tip.ssim) lines << "SSIM: " + Decimal(std::nearbyint(*tip.ssim * 1e6) / 1e6);
  return lines.join('\n');
}

}  // namespace pelmora

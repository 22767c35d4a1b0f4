#include "batch/batch_options_fingerprint.h"

#include <cstdint>
#include <span>
#include <string_view>

#include "analysis/information_row.h"
#include "platform/crc32.h"

namespace pelmora {

std::string BatchOptionsFingerprint(const Settings& s) {
  std::string text;
  auto add = [&](std::string_view key, const std::string& value) {
    text += std::string(key) + "=" + std::to_string(value.size()) + ":" + value + ";";
  };
  auto number = [&](std::string_view key, int64_t value) { add(key, std::to_string(value)); };
  number("jpg", s.jpgCheck);
  number("gif", s.gifCheck);
  number("png", s.pngCheck);
  number("jpgVar", s.jpgVar);
  number("quality", s.jpgUserQuality);
  number("step", s.stepIndex);
  add("similarity", ThresholdText(s, s.criterion));
  // Named only when it is not the RGB similarity, so journals written before it was part of the
  // fingerprint keep theirs; a batch resumed under the other criterion redoes its files.
  if (s.criterion != SimilarityCriterion::Rgb)
    add("criterion", std::string(CriterionWord(s.criterion)));
  number("x", s.xAxisIndex);
  number("y", s.yAxisIndex);
  number("autoResize", s.autoResize);
  number("maxSize", s.userMaxSizeIndex);
  add("maxX", s.customMaxX);
  add("maxY", s.customMaxY);
  number("autoSize", s.autoSize);
  add("targetX", s.customTargetX);
  add("targetY", s.customTargetY);
  number("interpolation", s.interpolation);
  number("aspect", s.aspectRatio);
  add("gain", s.fileSizeGain);
  // The library formats, named only when one is on (as a journal from before them had none).
  std::string formats;
  for (const auto& [name, on] : {std::pair{"webp", s.webpCheck}, std::pair{"avif", s.avifCheck},
                                 std::pair{"jxl", s.jxlCheck}})
    if (on) formats += std::string(formats.empty() ? "" : ",") + name;
  if (!formats.empty()) {
    add("formats", formats);
    add("qualities", std::string(QualityChoiceWord(s.formatQualities)));
    number("webpMethod", s.effort.webpMethod);
    number("avifSpeed", s.effort.avifSpeed);
    number("jxlEffort", s.effort.jxlEffort);
  }
  // Named only away from their defaults, as journals from before them had neither.
  if (s.metadata != MetadataChoice::Keep)
    add("metadata", std::string(MetadataChoiceWord(s.metadata)));
  if (s.flatten) number("flatten", 1);
  for (const TConverterInfo& c : s.converters.CheckedConverters()) {
    add("converter", c.Name);
    add("extension", c.Extension);
    add("program", c.FileName);
    add("parameters", c.Parameters);
  }
  return FormatCrc32(
      Crc32(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
}

}  // namespace pelmora

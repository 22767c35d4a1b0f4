// The converter record and the rules that turn the editor's fields into one: the stored name
// has no spaces, the extension is lower case, and the command template must name its input and
// output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelmora {

inline constexpr std::string_view kInputFilePlaceholder = "<InputFile>";
inline constexpr std::string_view kOutputFilePlaceholder = "<OutputFile>";
inline constexpr std::string_view kQualityPlaceholder = "<Quality>";

// The colour panel's neutral colour (the button face, 0xFF00000F): no colour chosen. Stored in
// the settings file as -16777201.
inline constexpr uint32_t kNoColor = 0xFF00000F;

struct TConverterInfo {
  std::string Name;        // no spaces; "UnNamed" when typed empty
  std::string Extension;   // without the dot, lower case ("jpg")
  std::string FileName;    // executable as typed: a path, or a bare name looked up on PATH
  std::string Parameters;  // command template
  uint16_t SeriesIndex = 0;  // the graph's line series, for templates with "<Quality>"
  uint32_t Color = 0;        // 0x00BBGGRR
};

// What the converter editor holds (name, extension, executable, template, colour panel).
struct ConverterEditor {
  std::string name;
  std::string extension;
  std::string fileName;
  std::string parameters;
  uint32_t color = kNoColor;
};

// Every ' ' becomes '_'; empty becomes "UnNamed" (spaces only become underscores).
std::string StoredConverterName(std::string_view typed);
// Name, extension (lower case), executable and template of the editor; SeriesIndex 0 and Color
// are set by the list.
TConverterInfo RecordFromEditor(const ConverterEditor& editor);
// The editor showing a record (the list's click handler).
ConverterEditor EditorFromRecord(const TConverterInfo& record);

// Both "<InputFile>" and "<OutputFile>" occur, exactly as written (case-sensitive).
bool HasRequiredPlaceholders(std::string_view parameters);
// "<Quality>" occurs exactly as written: the converter runs once per quality and gets a line.
bool HasQualityPlaceholder(std::string_view parameters);

// The list caption: Name + " " + upper-case extension ("Xn JPG").
std::string ConverterCaption(const TConverterInfo& record);
// The best-choice name of a result: the caption, then "_" + quality when the template has
// "<Quality>" ("IM JPG_70", "IM PNG").
std::string ConverterResultName(const TConverterInfo& record, int quality);

// "The values "<InputFile>", "<OutputFile>" should exists in parameters!"
std::string PlaceholdersMissingMessage();

}  // namespace pelmora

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
// The decode template's placeholder for the file the decoder writes (PNG, or PPM when the
// template mentions "ppm").
inline constexpr std::string_view kDecodedFilePlaceholder = "<DecodedFile>";
// The quality on the AV1 quantizer scale, for encoders that take no quality:
// ((100 - q) x 63 + 50) / 100 in whole numbers (q 100 gives 0, lossless; q 1 gives 62). Every
// occurrence is replaced, and a template with it runs over the quality sequence like one with
// "<Quality>".
inline constexpr std::string_view kQuantizerPlaceholder = "<Quantizer>";
int QuantizerOfQuality(int quality);

// What a converter reads: Image 1's own file (or its reduction), or a lossless copy of the
// pixels being measured written once per analysis in one of three formats that every common
// encoder reads.
enum class ConverterInputForm { Original, Ppm, Png, Bmp };
// "original", "ppm", "png", "bmp": the settings file's words and the editor's items.
std::string_view InputFormWord(ConverterInputForm form);
// Case ignored; anything else is Original.
ConverterInputForm InputFormFromWord(std::string_view word);

// The colour panel's neutral colour (the button face, 0xFF00000F): no colour chosen. Stored in
// the settings file as -16777201.
inline constexpr uint32_t kNoColor = 0xFF00000F;

struct TConverterInfo {
  std::string Name;          // no spaces; "UnNamed" when typed empty
  std::string Extension;     // without the dot, lower case ("jpg")
  std::string FileName;      // executable as typed: a path, or a bare name looked up on PATH
  std::string Parameters;    // command template
  uint16_t SeriesIndex = 0;  // the graph's line series, for templates with "<Quality>"
  uint32_t Color = 0;        // 0x00BBGGRR
  ConverterInputForm Input = ConverterInputForm::Original;
  // Empty, or the command line of a decoder (its program first) that turns the output into
  // pixels Pelmora reads: "<OutputFile>" is the converter's output, "<DecodedFile>" the file
  // to write. The size is the output's; the similarity is measured on the decoded pixels.
  std::string Decode;
};

// What the converter editor holds (name, extension, executable, template, colour panel).
struct ConverterEditor {
  std::string name;
  std::string extension;
  std::string fileName;
  std::string parameters;
  uint32_t color = kNoColor;
  ConverterInputForm input = ConverterInputForm::Original;
  std::string decode;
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
// An empty decode template, or one with both "<OutputFile>" and "<DecodedFile>" (exactly as
// written) after a program name.
bool DecodeTemplateUsable(std::string_view decode);
// "The values "<OutputFile>", "<DecodedFile>" should exists in decode parameters!"
std::string DecodePlaceholdersMissingMessage();
// The decoded file of a decode template: PPM when the template mentions "ppm" (any case),
// else PNG; the extension with its dot.
std::string_view DecodedFileExtension(std::string_view decode);

// "<Quality>" (or "<Quantizer>") occurs exactly as written: the converter runs once per quality
// and gets a line.
bool HasQualityPlaceholder(std::string_view parameters);

// The list caption: Name + " " + upper-case extension ("Xn JPG").
std::string ConverterCaption(const TConverterInfo& record);
// The best-choice name of a result: the caption, then "_" + quality when the template has
// "<Quality>" ("IM JPG_70", "IM PNG").
std::string ConverterResultName(const TConverterInfo& record, int quality);

// "The values "<InputFile>", "<OutputFile>" should exists in parameters!"
std::string PlaceholdersMissingMessage();

}  // namespace pelmora

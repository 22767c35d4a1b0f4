/*
 * Turns the editor's fields into stored converter records and back. It also holds the checks and
 * message texts the list uses before it accepts a template: the required placeholders, a usable
 * decode template, the quality sweep and the quantizer mapping. The placeholder checks are
 * case-sensitive plain searches. Only the input-form words and the decoded-file extension ignore
 * letter case.
 */
#include "converters/converter_info.h"

#include "base/user_messages.h"
#include "platform/text_case.h"

namespace pelmora {

std::string StoredConverterName(std::string_view typed) {
  // Only ' ' is replaced and tabs stay as typed, so "My Conv" becomes "My_Conv".
  if (typed.empty()) return "UnNamed";
  std::string name(typed);
  for (char& c : name)
    if (c == ' ') c = '_';
  return name;
}

// Color is not copied and stays 0. The list fills it in later from the editor's colour or from a
// cycle.
TConverterInfo RecordFromEditor(const ConverterEditor& editor) {
  TConverterInfo record;
  record.Name = StoredConverterName(editor.name);
  record.Extension = AsciiLower(editor.extension);
  record.FileName = editor.fileName;
  record.Parameters = editor.parameters;
  record.Input = editor.input;
  record.Decode = editor.decode;
  return record;
}

ConverterEditor EditorFromRecord(const TConverterInfo& record) {
  return ConverterEditor{record.Name,  record.Extension, record.FileName, record.Parameters,
                         record.Color, record.Input,     record.Decode};
}

std::string_view InputFormWord(ConverterInputForm form) {
  switch (form) {
    case ConverterInputForm::Ppm: return "ppm";
    case ConverterInputForm::Png: return "png";
    case ConverterInputForm::Bmp: return "bmp";
    // Original, and any value outside the enum, fall through to "original".
    case ConverterInputForm::Original: break;
  }
  return "original";
}

ConverterInputForm InputFormFromWord(std::string_view word) {
  // Only the three file forms are tried, so "original", an empty word or any unknown word ends as
  // Original.
  for (ConverterInputForm form :
       {ConverterInputForm::Ppm, ConverterInputForm::Png, ConverterInputForm::Bmp})
    if (EqualsIgnoringCase(word, InputFormWord(form))) return form;
  return ConverterInputForm::Original;
}

bool DecodeTemplateUsable(std::string_view decode) {
  // An empty or blank-only template means there is no decoder, and it is accepted.
  if (decode.find_first_not_of(" \t") == std::string_view::npos) return true;
  const size_t output = decode.find(kOutputFilePlaceholder);
  const size_t decoded = decode.find(kDecodedFilePlaceholder);
  // The program comes first: a template that starts with a placeholder names none.
  const size_t start = decode.find_first_not_of(" \t");
  // Example: "<OutputFile> x <DecodedFile>" has its output placeholder at the first non-blank, so
  // it is refused, while "djxl <OutputFile> <DecodedFile>" passes.
  return output != std::string_view::npos && decoded != std::string_view::npos && output != start &&
         decoded != start;
}

std::string DecodePlaceholdersMissingMessage() {
  return "The values " + Quoted(kOutputFilePlaceholder) + ", " + Quoted(kDecodedFilePlaceholder) +
         " should exists in decode parameters!";
}

std::string_view DecodedFileExtension(std::string_view decode) {
  // Any "ppm" substring counts, even inside an option or a file name. "dwebp -quiet <OutputFile>
  // -ppm -o <DecodedFile>" gives ".ppm", while "djxl <OutputFile> <DecodedFile>" gives ".png".
  return FindIgnoringCase(decode, "ppm") != std::string_view::npos ? ".ppm" : ".png";
}

bool HasRequiredPlaceholders(std::string_view parameters) {
  return parameters.find(kInputFilePlaceholder) != std::string_view::npos &&
         parameters.find(kOutputFilePlaceholder) != std::string_view::npos;
}

bool HasQualityPlaceholder(std::string_view parameters) {
  return parameters.find(kQualityPlaceholder) != std::string_view::npos ||
         parameters.find(kQuantizerPlaceholder) != std::string_view::npos;
}

int QuantizerOfQuality(int quality) {
  // The quality is clamped to 0..100 first, then rounded to the nearest whole number. For example,
  // q 70 gives (30 x 63 + 50) / 100 = 19, q 0 gives 63, and 150 is treated as 100 and gives 0.
  const int q = quality < 0 ? 0 : quality > 100 ? 100 : quality;
  return ((100 - q) * 63 + 50) / 100;
}

std::string ConverterCaption(const TConverterInfo& record) {
  return record.Name + " " + AsciiUpper(record.Extension);
}

std::string ConverterResultName(const TConverterInfo& record, int quality) {
  std::string name = ConverterCaption(record);
  // A record without a quality sweep runs once, so its name carries no quality suffix.
  if (HasQualityPlaceholder(record.Parameters)) name += "_" + std::to_string(quality);
  return name;
}

std::string PlaceholdersMissingMessage() {
  return "The values " + Quoted(kInputFilePlaceholder) + ", " + Quoted(kOutputFilePlaceholder) +
         " should exists in parameters!";
}

}  // namespace pelmora

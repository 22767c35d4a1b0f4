#include "converters/converter_info.h"

#include "base/user_messages.h"
#include "platform/text_case.h"

namespace pelmora {

std::string StoredConverterName(std::string_view typed) {
  if (typed.empty()) return "UnNamed";
  std::string name(typed);
  for (char& c : name)
    if (c == ' ') c = '_';
  return name;
}

TConverterInfo RecordFromEditor(const ConverterEditor& editor) {
  TConverterInfo record;
  record.Name = StoredConverterName(editor.name);
  record.Extension = AsciiLower(editor.extension);
  record.FileName = editor.fileName;
  record.Parameters = editor.parameters;
  return record;
}

ConverterEditor EditorFromRecord(const TConverterInfo& record) {
  return ConverterEditor{record.Name, record.Extension, record.FileName, record.Parameters,
                         record.Color};
}

bool HasRequiredPlaceholders(std::string_view parameters) {
  return parameters.find(kInputFilePlaceholder) != std::string_view::npos &&
         parameters.find(kOutputFilePlaceholder) != std::string_view::npos;
}

bool HasQualityPlaceholder(std::string_view parameters) {
  return parameters.find(kQualityPlaceholder) != std::string_view::npos;
}

std::string ConverterCaption(const TConverterInfo& record) {
  return record.Name + " " + AsciiUpper(record.Extension);
}

std::string ConverterResultName(const TConverterInfo& record, int quality) {
  std::string name = ConverterCaption(record);
  if (HasQualityPlaceholder(record.Parameters)) name += "_" + std::to_string(quality);
  return name;
}

std::string PlaceholdersMissingMessage() {
  return "The values " + Quoted(kInputFilePlaceholder) + ", " + Quoted(kOutputFilePlaceholder) +
         " should exists in parameters!";
}

}  // namespace pelmora

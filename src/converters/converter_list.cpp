/*
 * Keeps the ordered converter list and its check marks, and validates editor input before a record
 * is appended or overwritten. Add and Set run the same checks in the same order: executable,
 * template placeholders, then decode template. Each shows a message through the optional host for
 * the first check that fails and returns before touching items_. Colours come from the editor or
 * from the cycles, and a quality template gets a graph series through the caller's callback.
 * AddDefaultConverters feeds the first-start set through Add in StartUp mode and then sets each
 * added item's mark.
 */
#include "converters/converter_list.h"

#include "base/user_messages.h"
#include "converters/converter_colors.h"
#include "converters/decode_command.h"
#include "platform/executable_lookup.h"

namespace pelmora {

namespace {

// Every message goes through here, so a null host silences messages instead of being dereferenced.
void Show(AnalysisHost* host, const std::string& text) {
  if (host) host->ShowMessage(text);
}

}  // namespace

bool ConverterExecutableExists(const std::string& fileName) {
  return FindExecutable(fileName).has_value();
}

std::vector<TConverterInfo> ConverterList::CheckedConverters() const {
  std::vector<TConverterInfo> checked;
  for (const ConverterItem& item : items_)
    if (item.checked) checked.push_back(item.info);
  return checked;
}

bool ConverterList::Add(const ConverterEditor& editor, AddMode mode, AnalysisHost* host,
                        const AddSeriesFunction& addSeries) {
  // The executable is looked up once. Interactive mode refuses on a miss, while StartUp mode only
  // warns, and only after both template checks pass.
  const bool exists = ConverterExecutableExists(editor.fileName);
  if (mode == AddMode::Interactive && !exists) {
    Show(host, FileNotExistsMessage(editor.fileName));
    return false;
  }
  if (!HasRequiredPlaceholders(editor.parameters)) {
    Show(host, PlaceholdersMissingMessage());
    return false;
  }
  if (!DecodeTemplateUsable(editor.decode)) {
    Show(host, DecodePlaceholdersMissingMessage());
    return false;
  }
  // This is reached only after both template checks passed, so an item with a missing executable
  // is still added, left unchecked.
  if (mode == AddMode::StartUp && !exists)
    Show(host,
         "The file " + Quoted(editor.fileName) + " is not exists. Converter" + " is switched off.");
  ConverterItem item;
  item.info = RecordFromEditor(editor);
  // Example: with three items and no editor colour, a name equal to the last item's name reuses
  // that item's colour; otherwise AddCycleColor(3) is used.
  if (editor.color != kNoColor)
    item.info.Color = editor.color;
  else if (!items_.empty() && items_.back().info.Name == item.info.Name)
    item.info.Color = items_.back().info.Color;
  else
    item.info.Color = AddCycleColor(items_.size());
  // Without a callback, or without a quality placeholder, SeriesIndex stays 0.
  if (HasQualityPlaceholder(item.info.Parameters) && addSeries)
    item.info.SeriesIndex = addSeries(item.info.Color);
  // The item is appended last, so every refusal above leaves the list as it was; the new item's
  // checked flag stays false.
  items_.push_back(std::move(item));
  return true;
}

bool ConverterList::Set(int index, const ConverterEditor& editor, AnalysisHost* host,
                        const AddSeriesFunction& addSeries) {
  if (index < 0 || static_cast<size_t>(index) >= items_.size()) {
    Show(host, "No selected item!");
    return false;
  }
  if (!ConverterExecutableExists(editor.fileName)) {
    Show(host, FileNotExistsMessage(editor.fileName));
    return false;
  }
  if (!HasRequiredPlaceholders(editor.parameters)) {
    Show(host, PlaceholdersMissingMessage());
    return false;
  }
  if (!DecodeTemplateUsable(editor.decode)) {
    Show(host, DecodePlaceholdersMissingMessage());
    return false;
  }
  TConverterInfo& record = items_[static_cast<size_t>(index)].info;
  const TConverterInfo made = RecordFromEditor(editor);
  // Fields are copied one by one, so the check mark, and SeriesIndex unless a new series is made
  // below, keep their values.
  record.Input = made.Input;
  record.Decode = made.Decode;
  record.Name = made.Name;
  record.Extension = made.Extension;
  record.FileName = made.FileName;
  record.Parameters = made.Parameters;
  // The Set cycle is indexed by the list's size, not by index: in a list of four, any edited item
  // without a colour gets SetCycleColor(4).
  record.Color = editor.color != kNoColor ? editor.color : SetCycleColor(items_.size());
  if (HasQualityPlaceholder(record.Parameters) && addSeries)
    record.SeriesIndex = addSeries(record.Color);
  return true;
}

void ConverterList::Delete(int index) {
  // Negative and too-large indexes are ignored without a message, unlike Set, which reports them.
  if (index < 0 || static_cast<size_t>(index) >= items_.size()) return;
  items_.erase(items_.begin() + index);
}

bool ConverterProgramsFound(const TConverterInfo& converter) {
  if (!ConverterExecutableExists(converter.FileName)) return false;
  // The decoder is the first word of the decode template, looked up the same way as the
  // converter's own program.
  return converter.Decode.empty() || ConverterExecutableExists(DecodeProgram(converter.Decode));
}

void AddDefaultConverters(ConverterList& list, AnalysisHost* host,
                          const AddSeriesFunction& addSeries) {
  using Form = ConverterInputForm;
  // WebP, AVIF and JPEG XL are coded in process by default; their command-line tools stay in
  // the list, switched off, for a comparison with the same libraries' own front ends.
  struct Default {
    ConverterEditor editor;
    bool onWhenFound;
  };
  const Default defaults[] = {
      {{"IM", "jpg", "convert", "<InputFile> -quality <Quality> <OutputFile>", 0x009CFF,
        Form::Original, ""},
       true},
      {{"IM", "gif", "convert", "<InputFile> -colors 256 <OutputFile>", 0x009CFF, Form::Original,
        ""},
       true},
      {{"IM", "png", "convert", "<InputFile> <OutputFile>", 0x009CFF, Form::Original, ""}, true},
      // cjpeg reads BMP, PPM, GIF and Targa only: it gets a PPM copy of the measured pixels.
      {{"cjpeg", "jpg", "cjpeg", "-quality <Quality> -optimize -outfile <OutputFile> <InputFile>",
        0xFF0000, Form::Ppm, ""},
       true},
      {{"cwebp", "webp", "cwebp", "-quiet -q <Quality> <InputFile> -o <OutputFile>", 0x00A000,
        Form::Ppm, "dwebp -quiet <OutputFile> -ppm -o <DecodedFile>"},
       false},
      // avifenc of Debian 12 (0.11) has no -q: the quality goes in as the AV1 quantizer.
      {{"avifenc", "avif", "avifenc",
        "--min <Quantizer> --max <Quantizer> <InputFile> <OutputFile>", 0x800080, Form::Png,
        "avifdec -d 8 <OutputFile> <DecodedFile>"},
       false},
      {{"cjxl", "jxl", "cjxl", "<InputFile> <OutputFile> -q <Quality>", 0x0000FF, Form::Ppm,
        "djxl <OutputFile> <DecodedFile>"},
       false},
  };
  for (const auto& [editor, onWhenFound] : defaults) {
    // Add appends on success, so Count() - 1 is the item just added. A refused default is skipped
    // without touching another item's mark, and only defaults marked onWhenFound can end up
    // checked.
    if (list.Add(editor, AddMode::StartUp, host, addSeries))
      list.SetChecked(list.Count() - 1,
                      onWhenFound && ConverterProgramsFound(list[list.Count() - 1].info));
  }
}

}  // namespace pelmora

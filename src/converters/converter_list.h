// The list of external converters: records in the order they were added (the order the
// analysis runs them and the settings file stores them), each with its check mark ("use in
// analysis"). Add and Set check the editor's fields, show their messages through the host and
// change nothing when they refuse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/analysis_host.h"
#include "converters/converter_info.h"

namespace pelmora {

struct ConverterItem {
  TConverterInfo info;
  bool checked = false;
  std::string Caption() const { return ConverterCaption(info); }
};

// Makes a line series of the given colour on the graph and returns its index; the list calls
// it for templates with "<Quality>". Without one, SeriesIndex keeps its earlier value.
using AddSeriesFunction = std::function<uint16_t(uint32_t color)>;

enum class AddMode {
  Interactive,  // the "Add" button: a missing executable refuses the add
  StartUp,      // the settings loader: a missing executable adds the item switched off
};

// True when the executable would be found: a path with '/' exists, a bare name is on PATH.
bool ConverterExecutableExists(const std::string& fileName);

class ConverterList {
 public:
  const std::vector<ConverterItem>& Items() const { return items_; }
  size_t Count() const { return items_.size(); }
  bool Empty() const { return items_.empty(); }
  const ConverterItem& operator[](size_t index) const { return items_[index]; }
  void SetChecked(size_t index, bool checked) { items_.at(index).checked = checked; }
  // The checked records, in list order: what the analysis runs.
  std::vector<TConverterInfo> CheckedConverters() const;

  // Appends a record made from the editor, unchecked. Refuses (false) with
  //   "The file "<exe>" is not exists!"  (Interactive, executable not found)
  //   "The values "<InputFile>", "<OutputFile>" should exists in parameters!"
  // In StartUp mode a missing executable shows "The file "<exe>" is not exists. Converter is
  // switched off." and the item is added. Colour: the editor's, else the last item's when it
  // has the same name, else the Add cycle for the current count.
  bool Add(const ConverterEditor& editor, AddMode mode, AnalysisHost* host,
           const AddSeriesFunction& addSeries = {});
  // Overwrites the record at index (the check mark stays). Refuses with "No selected item!"
  // (index out of range), the missing-file message or the placeholder message. Colour: the
  // editor's, else the Set cycle for the current count. A template with "<Quality>" gets a new
  // series on every Set.
  bool Set(int index, const ConverterEditor& editor, AnalysisHost* host,
           const AddSeriesFunction& addSeries = {});
  // Removes the item at index; nothing when out of range.
  void Delete(int index);
  void Clear() { items_.clear(); }

 private:
  std::vector<ConverterItem> items_;
};

// Both the converter's program and its decoder's (when it has a decode template) are found.
bool ConverterProgramsFound(const TConverterInfo& converter);

// The converters of a first start (no "Converters" section): ImageMagick "convert" for jpg
// (with quality), gif and png in orange; libjpeg-turbo's "cjpeg" in blue, on a PPM copy; and
// with quality sweeps and decoders, "cwebp" (WebP, green), "avifenc" (AVIF, purple) and "cjxl"
// (JPEG XL, red). Each is added in StartUp mode and checked exactly when its programs are found.
void AddDefaultConverters(ConverterList& list, AnalysisHost* host,
                          const AddSeriesFunction& addSeries = {});

}  // namespace pelmora

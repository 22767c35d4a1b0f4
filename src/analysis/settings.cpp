/*
 * Reads the settings record from an INI file and writes it back. LoadSettings opens the file once
 * and passes it through one reader per section. Each reader returns at once when its section is
 * absent, so the record's first-start values stay; a missing "Converters" section instead adds the
 * default converter set. Inside a present section, a missing key takes the read default written at
 * its call, which need not equal the record's default (Height reads as 278, the record holds 387).
 * SaveSettings writes every section into one IniFile and commits with UpdateFile. Converter
 * entries use 1-based keys of the form prefix plus number.
 */
#include "analysis/settings.h"

#include <algorithm>
#include <string_view>

#include "base/user_messages.h"
#include "platform/ini_file.h"
#include "platform/number_format.h"
#include "platform/program_folder.h"
#include "platform/text_case.h"

namespace pelmora {

namespace {

// The prefixes that locate and detect converter entries. "Input" and "Decode" are not among them,
// so an entry with only those keys counts as absent.
constexpr std::string_view kConverterKeys[] = {"Name",       "Extension", "FileName",
                                               "Parameters", "Color",     "Checked"};

// Joins key and number, e.g. ("Name", 3) gives "Name3".
std::string Numbered(std::string_view key, int32_t i) {
  return std::string(key) + std::to_string(i);
}

// The highest entry number any converter key of the section carries. Entries above it have no
// key at all; reading them would only give refused all-default entries.
int32_t HighestConverterEntry(const IniFile& ini) {
  // Starts at 0, so a section with no numbered key gives a count of 0 and no entry is read.
  int32_t highest = 0;
  for (const std::string& key : ini.KeysOf("Converters")) {
    // Keys are compared in lower case, so "NAME7" counts as entry 7.
    const std::string lower = AsciiLower(key);
    for (std::string_view prefix : kConverterKeys) {
      const std::string p = AsciiLower(prefix);
      // Needs at least one character after the prefix; a bare "Name" is passed over.
      if (lower.size() <= p.size() || lower.compare(0, p.size(), p) != 0) continue;
      int32_t number = 0;
      const std::string_view digits = std::string_view(lower).substr(p.size());
      // Only digits may follow the prefix, so "Name1a" and "Name-1" are skipped.
      if (digits.find_first_not_of("0123456789") != std::string_view::npos) continue;
      if (IniFile::ParseInteger(digits, number)) highest = std::max(highest, number);
    }
  }
  return highest;
}

// An entry none of whose keys is in the file would only give an all-default entry that the
// list refuses (it has no placeholders), with a message about something nobody wrote.
bool HasConverterEntry(const IniFile& ini, int32_t i) {
  // True as soon as any of the six keys with this number exists.
  for (std::string_view key : kConverterKeys)
    if (ini.ValueExists("Converters", Numbered(key, i))) return true;
  return false;
}

void ReadMain(const IniFile& ini, Settings& s) {
  if (!ini.SectionExists("Main")) return;
  const std::string state = ini.ReadString("Main", "WindowState", "wsNormal");
  // Any state other than minimized or maximized is stored as "wsNormal".
  s.windowState = (state == "wsMinimized" || state == "wsMaximized") ? state : "wsNormal";
  // A maximized window leaves windowPositionStored false, so the stored position is not read.
  if (state == "wsMaximized") return;
  s.windowPositionStored = true;
  s.left = ini.ReadInteger("Main", "Left", 240);
  s.top = ini.ReadInteger("Main", "Top", 188);
  s.width = ini.ReadInteger("Main", "Width", 572);
  s.height = ini.ReadInteger("Main", "Height", 278);
}

void ReadDialogs(const IniFile& ini, Settings& s) {
  // Only the presence of "OpenDialog" gates both dialogs; a file with just "SaveDialog" leaves
  // saveDialogDir empty.
  if (!ini.SectionExists("OpenDialog")) return;
  s.openDialogDir = ini.ReadString("OpenDialog", "Dir", "");
  s.saveDialogDir = ini.ReadString("SaveDialog", "Dir", "");
  // The read default 0 applies only when the section exists without the key; the record's own
  // default is 15.
  s.openDialogFilterIndex = ini.ReadInteger("OpenDialog", "FilterIndex", 0);
}

void ReadAnalyze(const IniFile& ini, Settings& s) {
  constexpr std::string_view k = "Analyze";
  if (!ini.SectionExists(k)) return;
  // The indexes are kept as read, with no range check.
  s.stepIndex = ini.ReadInteger(k, "StepIndex", 2);
  s.xAxisIndex = ini.ReadInteger(k, "XAxisIndex", 3);
  s.yAxisIndex = ini.ReadInteger(k, "YAxisIndex", 1);
  s.jpgCheck = ini.ReadBool(k, "JpgCheck", true);
  s.gifCheck = ini.ReadBool(k, "GifCheck", true);
  s.pngCheck = ini.ReadBool(k, "PngCheck", true);
  s.labels = ini.ReadBool(k, "Labels", false);
  s.otherLabels = ini.ReadBool(k, "OtherLabels", true);
  s.im2Check = ini.ReadBool(k, "Im2Check", false);
  s.jpgVar = ini.ReadBool(k, "JpgVar", true);
  s.jpgUserQuality = ini.ReadInteger(k, "JpgUserQuality", 90);
  // The number is turned back into text, because the record keeps thresholds as typed.
  s.userSimilarity = ShortestDecimal(ini.ReadFloat(k, "UserSimilarity", 99));
  // An unknown word, matched without regard to case, falls back to Rgb.
  s.criterion =
      CriterionFromWord(ini.ReadString(k, "Criterion", "rgb")).value_or(SimilarityCriterion::Rgb);
  s.userSsim = ShortestDecimal(ini.ReadFloat(k, "UserSsim", 0.98));
  // A file from before "UserSsim" kept the SSIM threshold in "UserSimilarity": it stays the
  // threshold of that criterion, and the percentage gets its usual value.
  if (!ini.ValueExists(k, "UserSsim") && s.criterion == SimilarityCriterion::Ssim &&
      ini.ReadFloat(k, "UserSimilarity", 99) <= 1) {
    // Example: Criterion=ssim, UserSimilarity=0.95 and no UserSsim give userSsim the text read
    // from UserSimilarity, and userSimilarity becomes "99". The check "<= 1" is what separates the
    // SSIM scale from a percentage.
    s.userSsim = s.userSimilarity;
    s.userSimilarity = "99";
  }
  s.webpCheck = ini.ReadBool(k, "WebPCheck", true);
  s.avifCheck = ini.ReadBool(k, "AVIFCheck", true);
  s.jxlCheck = ini.ReadBool(k, "JXLCheck", true);
  // The word must match exactly; anything else gives Search.
  s.formatQualities = QualityChoiceFromWord(ini.ReadString(k, "FormatQualities", "search"))
                          .value_or(QualityChoice::Search);
}

void ReadView(const IniFile& ini, Settings& s) {
  if (!ini.SectionExists("View")) return;
  s.singularView = ini.ReadBool("View", "SingularView", false);
  s.fitSize = ini.ReadBool("View", "FitSize", true);
}

int32_t ReadMaxMegapixels(const IniFile& ini) {
  // Reads the key without checking the section, so a file with no [Options] still yields a limit.
  const int32_t value = ini.ReadInteger("Options", "MaxPixels", Settings::kDefaultMaxMegapixels);
  // Values outside 1..kLargestMaxMegapixels fall back. For example, 0 or 200000 gives
  // kDefaultMaxMegapixels.
  return value < 1 || value > Settings::kLargestMaxMegapixels ? Settings::kDefaultMaxMegapixels
                                                              : value;
}

void ReadOptions(const IniFile& ini, Settings& s) {
  constexpr std::string_view k = "Options";
  if (!ini.SectionExists(k)) return;
  s.switchTo1 = ini.ReadBool(k, "SwitchTo1", true);
  s.switchTo2 = ini.ReadBool(k, "SwitchTo2", true);
  s.bestTo2 = ini.ReadBool(k, "BestTo2", true);
  s.clear2 = ini.ReadBool(k, "Clear2", true);
  s.compareAddPoint = ini.ReadBool(k, "CompareAddPoint", true);
  s.clAnalyze = ini.ReadBool(k, "CLAnalyze", true);
  s.autoResize = ini.ReadBool(k, "AutoResize", true);
  s.userMaxSizeIndex = ini.ReadInteger(k, "UserMaxSizeIndex", 5);
  s.customMaxX = ini.ReadString(k, "CustomMaxX", "1000");
  s.customMaxY = ini.ReadString(k, "CustomMaxY", "1000");
  s.autoSize = ini.ReadBool(k, "AutoSize", true);
  s.customTargetX = ini.ReadString(k, "CustomTargetX", "1024");
  s.customTargetY = ini.ReadString(k, "CustomTargetY", "768");
  s.interpolation = ini.ReadInteger(k, "Interpolation", 1);
  s.aspectRatio = ini.ReadInteger(k, "AspectRatio", 0);
  s.fileSizeGain = ini.ReadString(k, "FileSizeGain", "0");
  s.converterTimeout = ini.ReadInteger(k, "ConverterTimeout", kDefaultConverterTimeoutSeconds);
  // No limit at all would let one hung converter hold the analysis forever.
  if (s.converterTimeout < 1) s.converterTimeout = kDefaultConverterTimeoutSeconds;
  // Values below 0 become 0, which means every core the process may use.
  s.jobs = ini.ReadInteger(k, "Jobs", 0);
  if (s.jobs < 0) s.jobs = 0;
  s.maxMegapixels = ReadMaxMegapixels(ini);
  // A default-made EncoderEffort supplies each fallback, so the effort defaults live in one place.
  const EncoderEffort defaults;
  // Out-of-range values take the fallback rather than being clamped. For example, WebPMethod=7 is
  // above kLargestWebPMethod (6), so the default is used.
  auto inRange = [&](const char* key, int fallback, int low, int high) {
    const int value = ini.ReadInteger(k, key, fallback);
    return value < low || value > high ? fallback : value;
  };
  s.effort.webpMethod = inRange("WebPMethod", defaults.webpMethod, 0, kLargestWebPMethod);
  s.effort.avifSpeed = inRange("AVIFSpeed", defaults.avifSpeed, 0, kLargestAvifSpeed);
  s.effort.jxlEffort =
      inRange("JXLEffort", defaults.jxlEffort, kSmallestJxlEffort, kLargestJxlEffort);
  // An unknown word falls back to Keep.
  s.metadata =
      MetadataChoiceFromWord(ini.ReadString(k, "Metadata", "keep")).value_or(MetadataChoice::Keep);
  s.flatten = ini.ReadBool(k, "Flatten", false);
}

void ReadBatch(const IniFile& ini, Settings& s) {
  constexpr std::string_view k = "Batch";
  if (!ini.SectionExists(k)) return;
  s.inputFolder = ini.ReadString(k, "InputFolder", "");
  // The output folder's read default is "/tmp", the same as the record's default.
  s.outputFolder = ini.ReadString(k, "OutputFolder", "/tmp");
  s.batchFilterIndex = ini.ReadInteger(k, "FilterIndex", 0);
  s.autoscroll = ini.ReadBool(k, "Autoscroll", true);
}

void ReadConverters(const IniFile& ini, Settings& s, AnalysisHost* host,
                    const AddSeriesFunction& addSeries) {
  constexpr std::string_view k = "Converters";
  if (!ini.SectionExists(k)) {
    // Only a missing section brings in the default set; a present but empty section gives no
    // converters.
    AddDefaultConverters(s.converters, host, addSeries);
    return;
  }
  // The stored count is capped by the highest numbered key. For example, ConvertersCount=5 with
  // keys up to Name3 reads 3 entries. ConvertersCount=2 with keys up to 4 reads 2, so the
  // leftovers that SaveSettings keeps stay unread.
  int32_t count = std::min(ini.ReadInteger(k, "ConvertersCount", 5), HighestConverterEntry(ini));
  // Anything above kMaxConverters shows the message once through a non-null host, then the loop
  // stops at the cap.
  if (count > kMaxConverters) {
    if (host) host->ShowMessage(TooManyConvertersMessage());
    count = kMaxConverters;
  }
  for (int32_t i = 1; i <= count; ++i) {
    // Gaps in the numbering are passed over rather than read as all-default entries.
    if (!HasConverterEntry(ini, i)) continue;
    ConverterEditor editor;
    editor.name = ini.ReadString(k, Numbered("Name", i), "UnNamed");
    editor.extension = ini.ReadString(k, Numbered("Extension", i), "jpg");
    editor.fileName = ini.ReadString(k, Numbered("FileName", i), "");
    editor.parameters = ini.ReadString(k, Numbered("Parameters", i), "");
    // Read as a signed integer and reinterpreted as unsigned; SaveSettings casts back, so the
    // stored bits round-trip.
    editor.color = static_cast<uint32_t>(
        ini.ReadInteger(k, Numbered("Color", i), static_cast<int32_t>(kNoColor)));
    editor.input = InputFormFromWord(ini.ReadString(k, Numbered("Input", i), "original"));
    editor.decode = ini.ReadString(k, Numbered("Decode", i), "");
    // The start-up Add may refuse an entry. Its "Checked" key is then never read, and later
    // entries take the lower list positions.
    if (!s.converters.Add(editor, AddMode::StartUp, host, addSeries)) continue;
    // The entry just added is the last one in the list.
    const bool found = ConverterProgramsFound(s.converters[s.converters.Count() - 1].info);
    // A check mark survives only when its programs are found; a missing "Checked" key reads as
    // unchecked.
    s.converters.SetChecked(s.converters.Count() - 1,
                            found && ini.ReadBool(k, Numbered("Checked", i), false));
  }
}

}  // namespace

// Opens the file just for this key; the other sections are not read.
int32_t ReadMaxMegapixels(const std::string& path) { return ReadMaxMegapixels(IniFile(path)); }

Settings LoadSettings(const std::string& path, AnalysisHost* host,
                      const AddSeriesFunction& addSeries) {
  const IniFile ini(path);
  // Starts from a default-made record, so anything the file lacks keeps its first-start value.
  Settings settings;
  ReadMain(ini, settings);
  ReadDialogs(ini, settings);
  ReadAnalyze(ini, settings);
  ReadView(ini, settings);
  ReadOptions(ini, settings);
  ReadBatch(ini, settings);
  // Converters come last; `host` receives their messages and `addSeries` makes each added entry's
  // series.
  ReadConverters(ini, settings, host, addSeries);
  return settings;
}

bool SaveSettings(const std::string& path, const Settings& s, AnalysisHost* host) {
  // Writes go into the loaded file content, so keys not touched here stay.
  IniFile ini(path);
  // Main is always written, even when windowPositionStored is false.
  ini.WriteString("Main", "WindowState", s.windowState);
  ini.WriteInteger("Main", "Left", s.left);
  ini.WriteInteger("Main", "Top", s.top);
  ini.WriteInteger("Main", "Width", s.width);
  ini.WriteInteger("Main", "Height", s.height);

  // An empty folder is not written, so a folder already in the file stays.
  if (!s.openDialogDir.empty()) ini.WriteString("OpenDialog", "Dir", s.openDialogDir);
  if (!s.saveDialogDir.empty()) ini.WriteString("SaveDialog", "Dir", s.saveDialogDir);
  ini.WriteInteger("OpenDialog", "FilterIndex", s.openDialogFilterIndex);

  constexpr std::string_view a = "Analyze";
  ini.WriteInteger(a, "StepIndex", s.stepIndex);
  ini.WriteInteger(a, "XAxisIndex", s.xAxisIndex);
  ini.WriteInteger(a, "YAxisIndex", s.yAxisIndex);
  ini.WriteBool(a, "JpgCheck", s.jpgCheck);
  ini.WriteBool(a, "GifCheck", s.gifCheck);
  ini.WriteBool(a, "PngCheck", s.pngCheck);
  ini.WriteBool(a, "Labels", s.labels);
  ini.WriteBool(a, "OtherLabels", s.otherLabels);
  ini.WriteBool(a, "Im2Check", s.im2Check);
  ini.WriteBool(a, "JpgVar", s.jpgVar);
  ini.WriteInteger(a, "JpgUserQuality", s.jpgUserQuality);
  // Both thresholds go through the same check. Text that is not a number leaves its key as it was
  // in the file and gives the "User similarity" message for either key; with a null host this
  // happens silently.
  for (const auto& [key, text] :
       {std::pair{"UserSimilarity", &s.userSimilarity}, std::pair{"UserSsim", &s.userSsim}}) {
    double similarity = 0;
    if (IniFile::ParseFloat(*text, similarity))
      ini.WriteFloat(a, key, similarity);
    else if (host)
      host->ShowMessage("User similarity = " + Quoted(*text) + " is not valid float");
  }
  ini.WriteString(a, "Criterion", std::string(CriterionWord(s.criterion)));
  ini.WriteBool(a, "WebPCheck", s.webpCheck);
  ini.WriteBool(a, "AVIFCheck", s.avifCheck);
  ini.WriteBool(a, "JXLCheck", s.jxlCheck);
  ini.WriteString(a, "FormatQualities", std::string(QualityChoiceWord(s.formatQualities)));

  ini.WriteBool("View", "SingularView", s.singularView);
  ini.WriteBool("View", "FitSize", s.fitSize);

  constexpr std::string_view o = "Options";
  ini.WriteBool(o, "SwitchTo1", s.switchTo1);
  ini.WriteBool(o, "SwitchTo2", s.switchTo2);
  ini.WriteBool(o, "BestTo2", s.bestTo2);
  ini.WriteBool(o, "Clear2", s.clear2);
  ini.WriteBool(o, "CompareAddPoint", s.compareAddPoint);
  ini.WriteBool(o, "CLAnalyze", s.clAnalyze);
  ini.WriteBool(o, "AutoResize", s.autoResize);
  ini.WriteInteger(o, "UserMaxSizeIndex", s.userMaxSizeIndex);
  ini.WriteString(o, "CustomMaxX", s.customMaxX);
  ini.WriteString(o, "CustomMaxY", s.customMaxY);
  ini.WriteBool(o, "AutoSize", s.autoSize);
  ini.WriteString(o, "CustomTargetX", s.customTargetX);
  ini.WriteString(o, "CustomTargetY", s.customTargetY);
  ini.WriteInteger(o, "Interpolation", s.interpolation);
  ini.WriteInteger(o, "AspectRatio", s.aspectRatio);
  ini.WriteString(o, "FileSizeGain", s.fileSizeGain);
  ini.WriteInteger(o, "ConverterTimeout", s.converterTimeout);
  ini.WriteInteger(o, "Jobs", s.jobs);
  ini.WriteInteger(o, "MaxPixels", s.maxMegapixels);
  ini.WriteInteger(o, "WebPMethod", s.effort.webpMethod);
  ini.WriteInteger(o, "AVIFSpeed", s.effort.avifSpeed);
  ini.WriteInteger(o, "JXLEffort", s.effort.jxlEffort);
  ini.WriteString(o, "Metadata", std::string(MetadataChoiceWord(s.metadata)));
  ini.WriteBool(o, "Flatten", s.flatten);

  constexpr std::string_view b = "Batch";
  ini.WriteString(b, "InputFolder", s.inputFolder);
  ini.WriteString(b, "OutputFolder", s.outputFolder);
  ini.WriteInteger(b, "FilterIndex", s.batchFilterIndex);
  ini.WriteBool(b, "Autoscroll", s.autoscroll);

  // Entries beyond the count stay in the file; the count keeps them from being read.
  constexpr std::string_view c = "Converters";
  // The count written is the current list size; numbering restarts at 1, so entries refused at
  // load leave no gap.
  ini.WriteInteger(c, "ConvertersCount", static_cast<int32_t>(s.converters.Count()));
  for (size_t n = 0; n < s.converters.Count(); ++n) {
    const int32_t i = static_cast<int32_t>(n + 1);
    const ConverterItem& item = s.converters[n];
    ini.WriteString(c, Numbered("Name", i), item.info.Name);
    ini.WriteString(c, Numbered("Extension", i), item.info.Extension);
    ini.WriteString(c, Numbered("FileName", i), item.info.FileName);
    ini.WriteString(c, Numbered("Parameters", i), item.info.Parameters);
    ini.WriteInteger(c, Numbered("Color", i), static_cast<int32_t>(item.info.Color));
    ini.WriteBool(c, Numbered("Checked", i), item.checked);
    ini.WriteString(c, Numbered("Input", i), std::string(InputFormWord(item.info.Input)));
    ini.WriteString(c, Numbered("Decode", i), item.info.Decode);
  }
  // The return value is UpdateFile's result, false when the file could not be written.
  return ini.UpdateFile();
}

std::string TooManyConvertersMessage() {
  // With kMaxConverters at 1000, this reads "Only the first 1000 converters of the settings file
  // are read."
  return "Only the first " + std::to_string(kMaxConverters) +
         " converters of the settings file are read.";
}

Settings LoadProgramSettings(AnalysisHost* host, const AddSeriesFunction& addSeries) {
  // The temporary folder is made before the settings are read.
  CreateTmpImgFolder();
  return LoadSettings(SettingsFilePath(), host, addSeries);
}

// The values set here match ReadOptions' read defaults for the same keys.
void ReturnOptionsToDefaults(Settings& s) {
  s.switchTo1 = s.switchTo2 = s.bestTo2 = s.clear2 = true;
  s.compareAddPoint = s.clAnalyze = s.autoResize = true;
  s.userMaxSizeIndex = 5;
  s.autoSize = true;
  s.customTargetX = "1024";
  s.customTargetY = "768";
  s.interpolation = 1;
  s.aspectRatio = 0;
  s.fileSizeGain = "0";
}

std::string_view QualityChoiceWord(QualityChoice choice) {
  // Any value other than Sweep gives "search".
  return choice == QualityChoice::Sweep ? "sweep" : "search";
}

// The match is case-sensitive, unlike CriterionFromWord. Callers choose the fallback for nullopt.
std::optional<QualityChoice> QualityChoiceFromWord(std::string_view word) {
  if (word == "search") return QualityChoice::Search;
  if (word == "sweep") return QualityChoice::Sweep;
  return std::nullopt;
}

// Returns a reference into the record, so editing through it changes that criterion's field; any
// criterion other than Ssim selects userSimilarity.
std::string& ThresholdText(Settings& settings, SimilarityCriterion criterion) {
  return criterion == SimilarityCriterion::Ssim ? settings.userSsim : settings.userSimilarity;
}

const std::string& ThresholdText(const Settings& settings, SimilarityCriterion criterion) {
  return criterion == SimilarityCriterion::Ssim ? settings.userSsim : settings.userSimilarity;
}

}  // namespace pelmora

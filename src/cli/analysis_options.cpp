/*
 * Turns the command-line options that analyze and batch share into Settings. The name lists feed
 * Arguments and the help text describes them. ApplyAnalysisOptions applies the options over
 * settings already read from the settings file and stops at the first malformed value. Options
 * applied later override earlier ones, so the order of the steps decides which option wins.
 * LoadRunSettings and ApplyPictureLimit wrap this for the commands and print the error and usage
 * on failure.
 */
#include "cli/analysis_options.h"

#include <charconv>
#include <iostream>
#include <tuple>

#include "analysis/option_lists.h"
#include "codecs/format_manager.h"
#include "platform/ini_file.h"
#include "platform/program_folder.h"
#include "platform/text_case.h"

namespace pelmora::cli {

namespace {

// True only when the whole text is a decimal int. An empty text fails, so "1280x" is refused by
// the --max-size check.
bool ParseWhole(const std::string& text, int& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

// The returned position (0 to 3) is what xAxisIndex and yAxisIndex store; -1 marks an unknown
// name.
int AxisIndex(const std::string& name) {
  if (name == "quality") return 0;
  if (name == "similarity") return 1;
  if (name == "size-kb") return 2;
  if (name == "size-pct") return 3;
  return -1;
}

// Splits on commas and trims spaces only, not tabs, from each part. Empty parts are dropped, so "
// jpeg, ,png," gives two entries and ",," gives none.
std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    std::string part =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    while (!part.empty() && part.front() == ' ') part.erase(part.begin());
    while (!part.empty() && part.back() == ' ') part.pop_back();
    if (!part.empty()) parts.push_back(part);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return parts;
}

}  // namespace

const std::vector<std::string>& AnalysisValueOptions() {
  static const std::vector<std::string> options = {
      "--similarity",  "--quality",    "--step",       "--image2",        "--converters",
      "--x",           "--y",          "--max-size",   "--interpolation", "--gain",
      "--filter",      "--jobs",       "--criterion",  "--max-pixels",    "--formats",
      "--webp-method", "--avif-speed", "--jxl-effort", "--metadata"};
  return options;
}

const std::vector<std::string>& AnalysisFlagOptions() {
  static const std::vector<std::string> options = {
      "--fixed",         "--no-jpeg",   "--gif",    "--no-gif",  "--png",    "--no-png",
      "--no-converters", "--no-resize", "--webp",   "--no-webp", "--avif",   "--no-avif",
      "--jxl",           "--no-jxl",    "--search", "--sweep",   "--flatten"};
  return options;
}

const char* AnalysisOptionsHelp() {
  return "Options (they override Pelmora.ini):\n"
         "  --similarity P          user similarity, percent (default 99); with --criterion ssim\n"
         "                          an SSIM threshold from 0 to 1 (default 0.98)\n"
         "  --criterion rgb|ssim    what decides the best choice and the similarity axis:\n"
         "                          the RGB similarity (default) or SSIM\n"
         "  --quality Q             starting (or fixed) JPEG quality 1..100\n"
         "  --step S                JPEG step: 1, 2, 4, 5, 10, 15, 20, 25 or 33\n"
         "  --fixed                 JPEG at the starting quality only\n"
         "  --no-jpeg               no internal JPEG\n"
         "  --gif, --no-gif         internal GIF on or off\n"
         "  --png, --no-png         internal PNG on or off\n"
         "  --webp, --no-webp       WebP (in process, through libwebp) on or off\n"
         "  --avif, --no-avif       AVIF (in process, through libavif) on or off\n"
         "  --jxl, --no-jxl         JPEG XL (in process, through libjxl) on or off\n"
         "  --formats LIST          exactly these coders: jpeg,gif,png,webp,avif,jxl (none:\n"
         "                          only the converters and Image 2)\n"
         "  --search                WebP, AVIF and JPEG XL: search the lowest quality that\n"
         "                          reaches the threshold (default)\n"
         "  --sweep                 WebP, AVIF and JPEG XL: every step from the starting quality\n"
         "  --webp-method N         WebP effort 0..6 (default 4)\n"
         "  --avif-speed N          AVIF encoder speed 0..10 (default 6; lower: smaller, slower)\n"
         "  --jxl-effort N          JPEG XL effort 1..9 (default 6)\n"
         "  --flatten               a picture with transparency: results that lose it may be\n"
         "                          the best choice (by default they are only listed)\n"
         "  --metadata keep|strip|none  what of the Exif, XMP and colour profile the written\n"
         "                          files carry: everything (default), the colour profile\n"
         "                          only (no camera, dates or GPS), or nothing\n"
         "  --image2 FILE           Image 2 as a candidate (analyze only)\n"
         "  --converters 'NAME EXT,...'  use exactly these listed converters ('IM jpg,cjpeg jpg')\n"
         "  --no-converters         no external converters\n"
         "  --x AXIS, --y AXIS      quality, similarity, size-kb or size-pct\n"
         "  --no-resize             never reduce Image 1\n"
         "  --max-size WxH          reduce images with more pixels than W x H\n"
         "  --interpolation N       0 nearest, 1 bilinear, 2 biquadratic, 3 bicubic, 4 Hermite\n"
         "  --gain PERCENT          minimum file size gain\n"
         "  --filter all-images|bmp|all   which files of the input folder (batch)\n"
         "  --jobs N                worker threads (default: every core this process may use;\n"
         "                          1 works serially); the results are the same for any N\n"
         "  --max-pixels N          refuse pictures of more than N megapixels (default 200)\n";
}

bool ApplyAnalysisOptions(Arguments& args, Settings& s, std::string* error, std::string* note) {
  auto fail = [&](const std::string& text) {
    *error = text;
    return false;
  };
  // The gain text is stored as typed; the run reports a bad one itself.
  if (auto v = args.Value("--gain")) s.fileSizeGain = *v;
  if (auto q = args.IntValue("--quality", 1, 100)) s.jpgUserQuality = *q;
  if (auto n = args.IntValue("--interpolation", 0, 4)) s.interpolation = *n;
  if (auto n = args.IntValue("--jobs", 1, 256)) s.jobs = *n;
  if (auto n = args.IntValue("--max-pixels", 1, Settings::kLargestMaxMegapixels))
    s.maxMegapixels = *n;
  if (auto n = args.IntValue("--webp-method", 0, kLargestWebPMethod)) s.effort.webpMethod = *n;
  if (auto n = args.IntValue("--avif-speed", 0, kLargestAvifSpeed)) s.effort.avifSpeed = *n;
  if (auto n = args.IntValue("--jxl-effort", kSmallestJxlEffort, kLargestJxlEffort))
    s.effort.jxlEffort = *n;
  // A value outside the range of any IntValue call above surfaces here as the first error.
  if (!args.ok()) return fail(args.error());
  // --no-webp is applied after --webp, so giving both leaves the coder off. A later --formats
  // overrides both.
  for (const auto& [on, off, flag] : {std::tuple{"--webp", "--no-webp", &s.webpCheck},
                                      std::tuple{"--avif", "--no-avif", &s.avifCheck},
                                      std::tuple{"--jxl", "--no-jxl", &s.jxlCheck}}) {
    if (args.Has(on)) *flag = true;
    if (args.Has(off)) *flag = false;
  }
  if (auto v = args.Value("--metadata")) {
    const std::optional<MetadataChoice> choice = MetadataChoiceFromWord(*v);
    if (!choice) return fail("--metadata must be keep, strip or none, not \"" + *v + "\"");
    s.metadata = *choice;
  }
  if (args.Has("--flatten")) s.flatten = true;
  // Given both, --sweep wins because it is applied last.
  if (args.Has("--search")) s.formatQualities = QualityChoice::Search;
  if (args.Has("--sweep")) s.formatQualities = QualityChoice::Sweep;
  if (auto v = args.Value("--formats")) {
    const std::pair<const char*, bool*> coders[] = {{"jpeg", &s.jpgCheck},  {"gif", &s.gifCheck},
                                                    {"png", &s.pngCheck},   {"webp", &s.webpCheck},
                                                    {"avif", &s.avifCheck}, {"jxl", &s.jxlCheck}};
    // Every coder is turned off first, so only the listed ones end up on. "none", or a list with
    // no entries, leaves all six off. Listing a coder twice is harmless. The per-coder flags
    // applied further on still override this, so "--formats jpeg --png" gives JPEG and PNG.
    for (const auto& [name, flag] : coders) *flag = false;
    for (const std::string& wanted : SplitList(*v)) {
      // "none" is skipped rather than matched, so it can sit beside other names without error.
      if (EqualsIgnoringCase(wanted, "none")) continue;
      bool found = false;
      for (const auto& [name, flag] : coders) {
        if (EqualsIgnoringCase(wanted, name)) *flag = found = true;
      }
      if (!found)
        return fail("--formats takes jpeg, gif, png, webp, avif and jxl, not \"" + wanted + "\"");
    }
  }
  if (auto v = args.Value("--step")) {
    int index = -1;
    // The text must match an entry exactly, so "05" is refused even though 5 is allowed.
    for (size_t i = 0; i < kStepItems.size(); ++i)
      if (kStepItems[i] == *v) index = static_cast<int>(i);
    if (index < 0)
      return fail("--step must be one of 1, 2, 4, 5, 10, 15, 20, 25, 33, not \"" + *v + "\"");
    s.stepIndex = index;
  }
  if (auto v = args.Value("--criterion")) {
    const std::optional<SimilarityCriterion> criterion = CriterionFromWord(*v);
    if (!criterion) return fail("--criterion must be rgb or ssim, not \"" + *v + "\"");
    s.criterion = *criterion;
  }
  // The threshold belongs to the criterion of the run (after --criterion). A text that is no
  // number is the run's to report, as in the window.
  if (auto v = args.Value("--similarity")) {
    // The typed text is kept even when it is not a number; the run reports that itself.
    ThresholdText(s, s.criterion) = *v;
    double value = 0;
    if (IniFile::ParseFloat(*v, value)) {
      // The negated range test also refuses NaN.
      if (s.criterion == SimilarityCriterion::Ssim && !(value >= 0 && value <= 1))
        return fail("--similarity under the SSIM criterion is a threshold from 0 to 1, not \"" +
                    *v + "\" (a percentage needs --criterion rgb)");
      // For example, "0.98" under RGB means 0.98 %, far below the default of 99. It is only a
      // note, and the run still goes ahead.
      if (s.criterion == SimilarityCriterion::Rgb && value > 0 && value <= 1 && note)
        *note = "note: --similarity " + *v + " means an RGB similarity of " + *v +
                " %; for an SSIM threshold add --criterion ssim";
    }
  }
  // These coder flags come after --formats and therefore override it.
  if (args.Has("--fixed")) s.jpgVar = false;
  if (args.Has("--no-jpeg")) s.jpgCheck = false;
  if (args.Has("--gif")) s.gifCheck = true;
  if (args.Has("--no-gif")) s.gifCheck = false;
  if (args.Has("--png")) s.pngCheck = true;
  if (args.Has("--no-png")) s.pngCheck = false;
  // The third character, 'x' or 'y', picks which axis field is set.
  for (const char* axis : {"--x", "--y"}) {
    if (auto v = args.Value(axis)) {
      const int index = AxisIndex(*v);
      if (index < 0)
        return fail(std::string(axis) +
                    " must be quality, similarity, size-kb or size-pct, not \"" + *v + "\"");
      (axis[2] == 'x' ? s.xAxisIndex : s.yAxisIndex) = index;
    }
  }
  if (args.Has("--no-resize")) s.autoResize = false;
  if (auto v = args.Value("--max-size")) {
    // W and H may be split by x, X or *. For example, "1280x960" gives 1280 and 960. A negative or
    // zero side is refused by the check that follows.
    const size_t x = v->find_first_of("xX*");
    int w = 0, h = 0;
    if (x == std::string::npos || !ParseWhole(v->substr(0, x), w) ||
        !ParseWhole(v->substr(x + 1), h) || w < 1 || h < 1)
      return fail("--max-size expects WxH, such as 1280x960, not \"" + *v + "\"");
    // The size is built in the "W*H" form of the preset list so that it can be looked up there.
    const std::string item = std::to_string(w) + "*" + std::to_string(h);
    // Giving --max-size turns resizing back on even when the settings file had it off, unless
    // --no-resize is also given.
    s.autoResize = !args.Has("--no-resize");
    // Index 0 means a custom size; the presets are searched from 1. If no preset matches, the
    // custom fields carry W and H.
    s.userMaxSizeIndex = 0;
    for (size_t i = 1; i < kMaxSizeItems.size(); ++i)
      if (kMaxSizeItems[i] == item) s.userMaxSizeIndex = static_cast<int>(i);
    if (s.userMaxSizeIndex == 0) {
      s.customMaxX = std::to_string(w);
      s.customMaxY = std::to_string(h);
    }
  }
  if (auto v = args.Value("--filter")) {
    if (*v == "all-images")
      s.batchFilterIndex = 0;
    else if (*v == "bmp")
      s.batchFilterIndex = 1;
    else if (*v == "all")
      s.batchFilterIndex = 2;
    else
      return fail("--filter must be all-images, bmp or all, not \"" + *v + "\"");
  }
  // --converters is applied after this and replaces the whole choice, so it wins over
  // --no-converters.
  if (args.Has("--no-converters"))
    for (size_t i = 0; i < s.converters.Count(); ++i) s.converters.SetChecked(i, false);
  if (auto v = args.Value("--converters")) {
    const std::vector<std::string> wanted = SplitList(*v);
    // Only the named converters stay checked. Names match captions without regard to case, and a
    // name matching several captions checks all of them. An unknown name fails before anything
    // from this list is applied.
    std::vector<bool> use(s.converters.Count(), false);
    for (const std::string& name : wanted) {
      bool found = false;
      for (size_t i = 0; i < s.converters.Count(); ++i) {
        if (EqualsIgnoringCase(s.converters[i].Caption(), name)) {
          use[i] = true;
          found = true;
        }
      }
      if (!found) {
        std::string known;
        for (const ConverterItem& item : s.converters.Items())
          known += (known.empty() ? "" : ", ") + item.Caption();
        return fail("no converter \"" + name + "\" in the list (" +
                    (known.empty() ? std::string("the list is empty") : known) + ")");
      }
    }
    for (size_t i = 0; i < use.size(); ++i) s.converters.SetChecked(i, use[i]);
  }
  return true;
}

// The settings file is loaded with no message host, so its start-up messages are not shown.
std::optional<Settings> LoadRunSettings(Arguments& args, const char* usage) {
  Settings settings = LoadSettings(SettingsFilePath(), nullptr);
  std::string error, note;
  if (!ApplyAnalysisOptions(args, settings, &error, &note)) {
    PrintError(error);
    std::cerr << usage;
    return std::nullopt;
  }
  // The note is printed on the error stream, but the run still continues with the settings.
  if (!note.empty()) PrintError(note);
  return settings;
}

bool ApplyPictureLimit(Arguments& args, const char* usage) {
  // Only maxMegapixels of this Settings is used, to turn the megapixel limit into MaxPixelsOf's
  // pixel count.
  Settings limit;
  limit.maxMegapixels = ReadMaxMegapixels(SettingsFilePath());
  if (auto n = args.IntValue("--max-pixels", 1, Settings::kLargestMaxMegapixels))
    limit.maxMegapixels = *n;
  if (!args.ok()) {
    PrintError(args.error());
    std::cerr << usage;
    return false;
  }
  // Sets the limit on the process-wide format manager, so it applies to every picture read
  // afterwards.
  ImageFileManager().MaxPixels = MaxPixelsOf(limit);
  return true;
}

}  // namespace pelmora::cli

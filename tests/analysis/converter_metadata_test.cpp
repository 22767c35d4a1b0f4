// A converter that writes a plain JPEG (cjpeg from a PPM copy) gets Image 1's metadata spliced
// into its output before it is measured: its row has no profile note, its size counts the
// metadata, and the best file saved from it carries what the choice lets travel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "analysis/analysis_fixtures.h"
#include "codecs/metadata_splice.h"
#include "support/tagged_picture.h"

namespace pelmora {
namespace {

TEST(ConverterMetadata, APlainJpegConverterResultCarriesImage1sMetadata) {
  if (!test::HaveMetadataTools()) GTEST_SKIP() << "exiftool, cjpeg or the ICC profile missing";
  test::ProgramHome home;
  test::TempDir dir;
  test::TaggedJpeg tagged;
  ASSERT_TRUE(test::MakeTaggedJpeg(dir, tagged));
  // The converter keeps a copy of what it wrote, before the analysis touches it.
  const std::string plain = dir.File("plain.jpg");
  const std::string cjpeg = test::Script(
      dir, "cjpeg.sh", "cjpeg -quality 70 \"$1\" > \"$2\" && cp \"$2\" " + test::ShellQuote(plain));
  for (const MetadataChoice choice : {MetadataChoice::Keep, MetadataChoice::Strip}) {
    SCOPED_TRACE(std::string(MetadataChoiceWord(choice)));
    test::SessionHost host;
    AnalysisSession session(host);
    Settings s = test::QuietSettings();
    s.userSimilarity = "80";
    s.metadata = choice;
    ConverterEditor editor = test::FakeConverter("Cjpeg", cjpeg, "<InputFile> <OutputFile>", "jpg");
    editor.input = ConverterInputForm::Ppm;
    test::AddChecked(s, editor);
    session.UseSettings(s);
    ASSERT_TRUE(session.LoadImage1(tagged.path));
    ASSERT_TRUE(session.Analyze());
    const auto row =
        std::find_if(session.Candidates().begin(), session.Candidates().end(),
                     [](const CandidateRecord& c) { return c.name.rfind("Cjpeg", 0) == 0; });
    ASSERT_NE(row, session.Candidates().end());
    EXPECT_EQ(row->error, "");
    EXPECT_EQ(row->note, "");
    // The size is that of cjpeg's file with the chosen metadata in it.
    std::vector<uint8_t> expected = test::ReadFileBytes(plain);
    ASSERT_FALSE(expected.empty());
    PictureMetadata chosen = ChosenMetadata(tagged.metadata, choice);
    chosen.exif = ExifWithOrientationOne(chosen.exif);
    ASSERT_EQ(SpliceMetadata(expected, chosen), SpliceStatus::Spliced);
    EXPECT_EQ(row->size, expected.size());
    EXPECT_GT(row->size, test::ReadFileBytes(plain).size() + tagged.metadata.icc.size());

    std::string savedAs;
    ASSERT_EQ(session.SaveBest(dir.File("best.jpg"), &savedAs), SaveOutcome::Saved);
    EXPECT_EQ(test::ReadFileBytes(savedAs), expected);
    if (choice == MetadataChoice::Keep) {
      test::ExpectCarriesTags(savedAs, tagged.path, tagged.metadata.icc, true);
    } else {
      const std::map<std::string, std::string> tags = test::ExiftoolTags(savedAs);
      EXPECT_EQ(tags.count("EXIF:Model"), 0u);
      EXPECT_EQ(tags.count("EXIF:GPSLatitude"), 0u);
      EXPECT_EQ(tags.count("XMP:Title"), 0u);
      EXPECT_EQ(test::ExiftoolIcc(savedAs), tagged.metadata.icc);
    }
    std::remove(savedAs.c_str());
  }
}

}  // namespace
}  // namespace pelmora

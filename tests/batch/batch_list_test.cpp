// The batch file list: the extension filter, what a folder listing holds and in which order,
// the size cell, and the folder checks of "Refresh".
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "batch/batch_list.h"
#include "platform/file_util.h"
#include "support/recording_host.h"

namespace pelmora {
namespace {

void Put(const std::string& path, size_t bytes) {
  std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

std::vector<std::string> Names(const std::vector<BatchListRow>& rows) {
  std::vector<std::string> names;
  for (const BatchListRow& r : rows) names.push_back(r.fileName);
  return names;
}

// Filter 0 takes the image extensions and 1 takes only .bmp, both ignoring case and looking only
// at the last extension: "a.tar.bmp" passes, "a.bmp.txt" does not, and a bare ".bmp" counts.
// "p.avifs" fails where "p.AVIF" passes, so the whole extension must match, not a prefix. Filters
// 2 and -1 let every name through.
TEST(BatchFilter, Extensions) {
  struct Case {
    const char* name;
    bool allImages, bmpOnly;
  };
  const Case cases[] = {
      {"photo.JPG", true, false},  {"a.jpeg", true, false},  {"x.Bmp", true, true},
      {"notes.txt", false, false}, {"README", false, false}, {"a.tar.bmp", true, true},
      {"a.bmp.txt", false, false}, {".bmp", true, true},     {"scan.TIFF", true, false},
      {"s.rgba", true, false},     {"s.vst", true, false},   {"a.webp", true, false},
      {"p.AVIF", true, false},     {"p.heic", true, false},  {"p.jxl", true, false},
      {"p.avifs", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PassesBatchFilter(c.name, 0), c.allImages) << c.name;
    EXPECT_EQ(PassesBatchFilter(c.name, 1), c.bmpOnly) << c.name;
    EXPECT_TRUE(PassesBatchFilter(c.name, 2)) << c.name;
    EXPECT_TRUE(PassesBatchFilter(c.name, -1)) << c.name;  // no selection
  }
  // Every entry of kBatchImageExtensions must pass filter 0, which keeps that table and the filter
  // in step.
  for (std::string_view ext : kBatchImageExtensions)
    EXPECT_TRUE(PassesBatchFilter("f" + std::string(ext), 0)) << ext;
}

TEST(BatchList, ListsRegularFilesSortedWithTheirSize) {
  test::TempDir dir;
  const std::string in = dir.File("in");
  ASSERT_TRUE(CreateFolder(in));
  Put(in + "/b.png", 1536);
  Put(in + "/A.bmp", 0);
  Put(in + "/a.bmp", 1029);
  Put(in + "/.hidden.gif", 10);
  Put(in + "/notes.txt", 5);
  Put(in + "/noext", 5);
  Put(in + "/ro.jpg", 5);
  ::chmod((in + "/ro.jpg").c_str(), 0444);
  // The folder and the fifo are named *.bmp so that only their kind keeps them out of the .bmp
  // listings below.
  ASSERT_TRUE(CreateFolder(in + "/pics.bmp"));               // a folder is never listed
  ASSERT_EQ(::mkfifo((in + "/pipe.bmp").c_str(), 0644), 0);  // would block a reader
  // A link to a regular file is listed; the dangling link is not.
  ASSERT_EQ(::symlink("b.png", (in + "/link.png").c_str()), 0);
  ASSERT_EQ(::symlink("gone.png", (in + "/dangling.png").c_str()), 0);

  const std::vector<BatchListRow> images = ListBatchFolder(in, 0);
  // Hidden files and the read-only file are listed. "a.bmp" comes before "A.bmp", and both come
  // before "b.png", which is not plain byte order: that would put "A.bmp" first.
  EXPECT_EQ(Names(images), (std::vector<std::string>{".hidden.gif", "a.bmp", "A.bmp", "b.png",
                                                     "link.png", "ro.jpg"}));
  EXPECT_EQ(images[1].sizeKB, "1.00");  // 1029 bytes: 100.49 -> 100
  EXPECT_EQ(images[2].sizeKB, "0.00");
  // 1536 bytes is 1.5 KB, so the cell reads "1.50".
  EXPECT_EQ(images[3].sizeKB, "1.50");
  // Row 4 is link.png, and it carries the 1536 bytes of its target b.png, so the size is taken
  // through the link.
  EXPECT_EQ(images[4].size, 1536);
  EXPECT_EQ(Names(ListBatchFolder(in, 1)), (std::vector<std::string>{"a.bmp", "A.bmp"}));
  EXPECT_EQ(Names(ListBatchFolder(in, 2)),
            (std::vector<std::string>{".hidden.gif", "a.bmp", "A.bmp", "b.png", "link.png", "noext",
                                      "notes.txt", "ro.jpg"}));
  // A missing folder gives an empty list rather than an error.
  EXPECT_TRUE(ListBatchFolder(dir.File("missing"), 2).empty());
}

TEST(BatchList, RefreshChecksTheFolders) {
  test::TempDir dir;
  const std::string in = dir.File("in");
  ASSERT_TRUE(CreateFolder(in));
  Put(in + "/a.bmp", 1);

  test::RecordingHost host;
  // With the input missing, the only result is one message: there is no question about the output
  // folder and no listing.
  BatchRefreshResult r = RefreshBatchList(dir.File("nope"), dir.File("out"), 0, host);
  EXPECT_FALSE(r.listed);
  EXPECT_EQ(host.messages,
            (std::vector<std::string>{"Input folder \"" + dir.File("nope") + "\" is not exists."}));
  EXPECT_TRUE(host.questions.empty());

  // Output missing, answer No: listed, nothing made.
  host = {};
  r = RefreshBatchList(in, dir.File("out"), 0, host);
  EXPECT_TRUE(r.listed);
  EXPECT_EQ(r.rows.size(), 1u);
  EXPECT_FALSE(r.outputFolderExists);
  EXPECT_EQ(host.questions, (std::vector<std::string>{"Output folder \"" + dir.File("out") +
                                                      "\" is not exists. Create it?"}));
  EXPECT_FALSE(DirectoryExists(dir.File("out")));

  // Yes: made (one level only).
  host = {};
  // A queued true answers the "Create it?" question with Yes.
  host.answers = {true};
  r = RefreshBatchList(in, dir.File("out"), 0, host);
  EXPECT_TRUE(r.outputFolderExists);
  EXPECT_TRUE(DirectoryExists(dir.File("out")));
  host = {};
  host.answers = {true};
  // "deep" does not exist, and only one level is created, so the create fails and a message is
  // shown.
  r = RefreshBatchList(in, dir.File("deep/er"), 0, host);
  EXPECT_FALSE(r.outputFolderExists);
  EXPECT_EQ(host.messages,
            (std::vector<std::string>{"Could not create folder \"" + dir.File("deep/er") + "\"!"}));

  // The same folder written differently is the same folder.
  const std::string attention =
      "Attention! Input and output folders is equal!\n"
      "In this case original files will be replaced by optimized files.";
  // A trailing slash, "..", or "." in the path still names the input folder, and each form gives
  // the equal-folders warning.
  for (const std::string& out : {in, in + "/", dir.File("in/../in"), dir.File("./in")}) {
    host = {};
    r = RefreshBatchList(in, out, 0, host);
    EXPECT_EQ(host.messages, std::vector<std::string>{attention}) << out;
  }
  host = {};
  RefreshBatchList(in, dir.File("out"), 0, host);
  EXPECT_TRUE(host.messages.empty());
  // The comparison does not fold case, so "IN" is a different folder from "in".
  EXPECT_FALSE(SameBatchFolder(in, dir.File("IN")));  // a different folder here
  EXPECT_TRUE(SameBatchFolder(dir.File("x/"), dir.File("x")));
}

}  // namespace
}  // namespace pelmora

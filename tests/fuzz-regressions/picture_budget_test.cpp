// Small files that declare huge pictures are refused before the picture is allocated: each read
// runs in a child process whose address space is held to what the program already maps plus a
// small margin, so a reader that allocates the declared picture fails there instead of passing.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/picture_limits.h"
#include "codecs/format_manager.h"
#include "support/test_support.h"

namespace pelmora::test {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAddressSpaceLimited = false;  // the sanitizer's shadow memory needs terabytes
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || \
    __has_feature(thread_sanitizer)
constexpr bool kAddressSpaceLimited = false;
#else
constexpr bool kAddressSpaceLimited = true;
#endif
#else
constexpr bool kAddressSpaceLimited = true;
#endif

// What the reads may allocate on top of the process as it stands: far below any refused picture.
constexpr uint64_t kMargin = 96ull << 20;

uint64_t MappedBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  return 0;
}

struct ReadOutcome {
  int error = -1;        // the manager's LastError
  bool picture = false;  // a picture was returned
  DeclaredSize refused;
  bool crashed = false;  // the child died (out of memory under the limit) instead of answering
};

// Reads `path` through a fresh manager in a child process under the address-space limit.
ReadOutcome ReadInChild(const std::string& path) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  const uint64_t limit = MappedBytes() + kMargin;
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    if (kAddressSpaceLimited) {
      const rlimit cap{limit, limit};
      setrlimit(RLIMIT_AS, &cap);
    }
    TpelImageFileMgr manager;
    const std::unique_ptr<Dib> dib = manager.LoadFromFile(path);
    int64_t answer[4] = {manager.LastError(), dib ? 1 : 0, manager.RefusedSize().width,
                         manager.RefusedSize().height};
    const ssize_t written = write(pipeEnds[1], answer, sizeof answer);
    _exit(written == sizeof answer ? 0 : 1);
  }
  close(pipeEnds[1]);
  int64_t answer[4] = {};
  const ssize_t got = read(pipeEnds[0], answer, sizeof answer);
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ReadOutcome outcome;
  outcome.crashed = got != sizeof answer || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  if (!outcome.crashed) {
    outcome.error = static_cast<int>(answer[0]);
    outcome.picture = answer[1] != 0;
    outcome.refused = {answer[2], answer[3]};
  }
  return outcome;
}

struct Case {
  const char* file;  // under budget/
  ErrorCode error;
  DeclaredSize declared;
};

TEST(PictureBudget, CraftedHeadersAreRefusedWithoutAllocatingThePicture) {
  const Case cases[] = {
      {"pgm-27000-binary.pgm", ecPictureTooLarge, {27000, 27000}},
      {"pgm-27000-ascii.pgm", ecPictureTooLarge, {27000, 27000}},
      {"bmp-rle8-46000.bmp", ecPictureTooLarge, {46000, 46000}},
      {"bmp-24bit-17320.bmp", ecPictureTooLarge, {17320, 17320}},
      {"gif-65535.gif", ecPictureTooLarge, {65535, 65535}},
      {"sgi-rle-36000.sgi", ecPictureTooLarge, {36000, 32768}},
      {"targa-rle-65535.tga", ecPictureTooLarge, {65535, 65535}},
      {"pcx-65535.pcx", ecPictureTooLarge, {65535, 65535}},
      {"png-100000.png", ecPictureTooLarge, {100000, 100000}},
      {"jpeg-65535.jpg", ecPictureTooLarge, {65535, 65535}},
      {"ico-30000.ico", ecPictureTooLarge, {30000, 30000}},
      {"pgm-10000-short.pgm", ecFileTooShortForPicture, {10000, 10000}},
      {"bmp-24bit-5000-short.bmp", ecFileTooShortForPicture, {5000, 5000}},
      {"png-10000-short.png", ecFileTooShortForPicture, {10000, 10000}},
      {"tiff-10000-short.tif", ecFileTooShortForPicture, {10000, 10000}},
      {"tiff-packbits-10000-short.tif", ecFileTooShortForPicture, {10000, 10000}},
      {"targa-5000-short.tga", ecFileTooShortForPicture, {5000, 5000}},
      {"jpeg-14000-short.jpg", ecFileTooShortForPicture, {14000, 14000}},
  };
  const std::string folder = std::string(PELMORA_FUZZ_REGRESSIONS) + "/budget/";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const ReadOutcome outcome = ReadInChild(folder + c.file);
    ASSERT_FALSE(outcome.crashed);
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_FALSE(outcome.picture);
    EXPECT_EQ(outcome.refused, c.declared);
  }
}

// A TIFF of a million one-row strips (8 MB of offsets and byte counts) is refused on its
// declared size, or on the data its strips need, before any per-strip work.
std::string MillionStripTiff(const TempDir& dir, uint32_t width, uint32_t height) {
  constexpr uint32_t kStrips = 1'000'000;
  const uint32_t offsetsAt = 8 + 2 + 9 * 12 + 4, countsAt = offsetsAt + 4 * kStrips,
                 dataAt = countsAt + 4 * kStrips;
  std::vector<uint8_t> file = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put16 = [&](uint32_t v) {
    file.push_back(static_cast<uint8_t>(v));
    file.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    put16(tag);
    put16(type);
    put32(count);
    put32(value);
  };
  put16(9);
  entry(256, 4, 1, width);
  entry(257, 4, 1, height);
  entry(258, 3, 1, 8);
  entry(259, 3, 1, 1);
  entry(262, 3, 1, 1);
  entry(273, 4, kStrips, offsetsAt);
  entry(277, 3, 1, 1);
  entry(278, 4, 1, 1);
  entry(279, 4, kStrips, countsAt);
  put32(0);
  for (uint32_t i = 0; i < kStrips; ++i) put32(dataAt);
  for (uint32_t i = 0; i < kStrips; ++i) put32(width);
  file.resize(file.size() + 64, 0x80);
  const std::string path = dir.File("strips.tif");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return path;
}

TEST(PictureBudget, MillionStripTiffIsRefusedBeforeItsStrips) {
  TempDir dir;
  // 2000 x 1,000,000: two gigapixels.
  ReadOutcome outcome = ReadInChild(MillionStripTiff(dir, 2000, 1'000'000));
  ASSERT_FALSE(outcome.crashed);
  EXPECT_EQ(outcome.error, ecPictureTooLarge);
  EXPECT_EQ(outcome.refused, (DeclaredSize{2000, 1'000'000}));
  // 150 x 1,000,000 is under the limit, but its rows need 150 MB of an 8 MB file.
  outcome = ReadInChild(MillionStripTiff(dir, 150, 1'000'000));
  ASSERT_FALSE(outcome.crashed);
  EXPECT_EQ(outcome.error, ecFileTooShortForPicture);
  EXPECT_EQ(outcome.refused, (DeclaredSize{150, 1'000'000}));
  EXPECT_FALSE(outcome.picture);
}

// The limit is the manager's: a lower one refuses a small picture, the default reads it, and the
// setting reaches a worker's manager through FormatManagerSettings.
TEST(PictureBudget, TheLimitIsTheManagers) {
  const std::string path = DataPath("bmpsuite/g/rgb24.bmp");
  TpelImageFileMgr program;
  ASSERT_NE(program.LoadFromFile(path), nullptr);
  ASSERT_EQ(program.LastError(), ecNone);
  EXPECT_EQ(program.RefusedSize(), DeclaredSize{});
  program.MaxPixels = 1000;
  TpelImageFileMgr worker;
  FormatManagerSettings::Of(program).ApplyTo(worker);
  EXPECT_EQ(worker.MaxPixels, 1000u);
  EXPECT_EQ(worker.LoadFromFile(path), nullptr);
  EXPECT_EQ(worker.LastError(), ecPictureTooLarge);
  EXPECT_EQ(worker.RefusedSize(), (DeclaredSize{127, 64}));
  // The next read starts without the refusal.
  worker.MaxPixels = kDefaultMaxPixels;
  EXPECT_NE(worker.LoadFromFile(path), nullptr);
  EXPECT_EQ(worker.RefusedSize(), DeclaredSize{});
}

TEST(PictureBudget, RefusalText) {
  EXPECT_EQ(PictureTooLargeText(27000, 27000, kDefaultMaxPixels),
            "picture of 27000 x 27000 is larger than the limit of 200 megapixels (--max-pixels)");
  EXPECT_EQ(PictureTooLargeText(1000, 1000, 500'000),
            "picture of 1000 x 1000 is larger than the limit of 0.5 megapixels (--max-pixels)");
  EXPECT_EQ(PictureTooLargeText(3, 4, 1'250'001),
            "picture of 3 x 4 is larger than the limit of 1.250001 megapixels (--max-pixels)");
  EXPECT_TRUE(PictureOverLimit(20001, 10000, kDefaultMaxPixels));
  EXPECT_FALSE(PictureOverLimit(20000, 10000, kDefaultMaxPixels));
  EXPECT_FALSE(PictureOverLimit(0, 5, 1));
  EXPECT_TRUE(PictureOverLimit(int64_t{1} << 40, int64_t{1} << 40, kDefaultMaxPixels));
  EXPECT_EQ(ErrorText(ecPictureTooLarge), "The picture is larger than the pixel limit.");
}

}  // namespace
}  // namespace pelmora::test

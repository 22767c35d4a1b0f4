// Every input a fuzz run has found, and the damaged samples of damaged/, is read again through
// the format manager: it must give the code listed for it (or an image), and in the sanitizer
// build no report. The list is
// expected.txt beside the inputs; an input without a line there fails the test, so none is
// forgotten.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "codecs/format_manager.h"

namespace pelmora::test {
namespace {

const std::filesystem::path kFolder = PELMORA_FUZZ_REGRESSIONS;

std::map<std::string, int> ExpectedCodes() {
  std::map<std::string, int> codes;
  std::ifstream in(kFolder / "expected.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string file;
    int code = -1;
    fields >> file >> code;
    codes[file] = code;
  }
  return codes;
}

TEST(FuzzRegressions, EveryFoundInputReadsToItsCode) {
  const std::map<std::string, int> expected = ExpectedCodes();
  ASSERT_FALSE(expected.empty());
  int inputs = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kFolder)) {
    if (!entry.is_regular_file() || entry.path().parent_path() == kFolder) continue;
    const std::string name = std::filesystem::relative(entry.path(), kFolder).generic_string();
    SCOPED_TRACE(name);
    const auto found = expected.find(name);
    ASSERT_NE(found, expected.end()) << "no line in expected.txt";
    TpelImageFileMgr manager;
    const std::unique_ptr<Dib> dib = manager.LoadFromFile(entry.path().string());
    EXPECT_EQ(manager.LastError(), found->second);
    if (found->second == 0) EXPECT_NE(dib, nullptr);
    ++inputs;
  }
  EXPECT_EQ(inputs, static_cast<int>(expected.size())) << "a listed input is missing";
}

}  // namespace
}  // namespace pelmora::test

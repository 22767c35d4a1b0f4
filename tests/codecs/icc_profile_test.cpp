#include "codecs/icc_profile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace pelmora {
namespace {

// Profiles of Debian's icc-profiles-free.
std::vector<uint8_t> SystemProfile(const char* name) {
  std::ifstream in(std::string("/usr/share/color/icc/") + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(IccProfile, TellsSrgbFromWideGamutProfiles) {
  const std::vector<uint8_t> srgb = SystemProfile("sRGB.icc");
  const std::vector<uint8_t> adobe = SystemProfile("compatibleWithAdobeRGB1998.icc");
  if (srgb.empty() || adobe.empty()) GTEST_SKIP() << "icc-profiles-free is not installed";
  EXPECT_TRUE(ProfileIsSrgb(srgb));
  EXPECT_FALSE(ProfileIsSrgb(adobe));
  // Cut short, its tags point past the end: not a profile that can be trusted to be sRGB.
  for (const size_t size : {size_t{0}, size_t{100}, size_t{140}, srgb.size() / 2}) {
    const std::vector<uint8_t> cut(srgb.begin(), srgb.begin() + static_cast<long>(size));
    EXPECT_FALSE(ProfileIsSrgb(cut)) << size;
  }
  std::vector<uint8_t> lyingCount = srgb;
  lyingCount[128] = 0xFF;  // a tag count far past the profile's end
  EXPECT_FALSE(ProfileIsSrgb(lyingCount));
}

}  // namespace
}  // namespace pelmora

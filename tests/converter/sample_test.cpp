// The sample picture that the README shows: a picture the editor could have painted, and its
// image in the repository is exactly what Zellwandel makes of it.
#include <gtest/gtest.h>

#include <string>

#include "tests/converter/converter_fixture.h"

namespace {

const std::string kSample = std::string(ZK_DOC_DIR) + "/BERGHAUS.ZKR";
const std::string kImage = std::string(ZK_DOC_DIR) + "/BERGHAUS.png";

TEST(SamplePicture, HoldsOnlyCodesTheEditorPaints) {
  const converter_test::Bytes picture = converter_test::ReadBytes(kSample);
  ASSERT_EQ(picture.size(), 2000u);
  int painted = 0;
  for (int c = 1; c <= 80; ++c) {
    for (int r = 1; r <= 25; ++r) {
      const int code = picture[static_cast<std::size_t>((c - 1) * 25 + (r - 1))];
      if (!converter_test::InCanvas(c, r, 25)) {
        EXPECT_EQ(code, 0) << "cell " << c << "," << r << " is never painted";
        continue;
      }
      if (code == 0) continue;
      ++painted;
      EXPECT_TRUE(code / 20 >= 1 && code / 20 <= 12 && code % 20 >= 1 && code % 20 <= 15)
          << "cell " << c << "," << r << ": code " << code;
    }
  }
  EXPECT_GT(painted, 1000);
}

class SampleImage : public converter_test::ConverterTest {};

TEST_F(SampleImage, IsWhatZellwandelMakesOfThePicture) {
  const converter_test::ProcessResult result = Convert({"-o", "bild.png", kSample});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(converter_test::ReadFile(dir_ / "bild.png") == converter_test::ReadFile(kImage))
      << "make it anew: Zellwandel -o doc/BERGHAUS.png doc/BERGHAUS.ZKR";
}

}  // namespace

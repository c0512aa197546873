// GIF images checked frame by frame with an independent decoder (ImageMagick's identify and
// convert): a picture with blinking cells gives two frames at the VGA's blink rate, looping for
// ever, the first equal to the PNG image and the second the same with the blinking cells hidden;
// a picture without gives one still frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "converter/formats/gif_image.h"
#include "picture/cell.h"
#include "tests/converter/converter_fixture.h"

namespace {

using converter_test::Bytes;
using converter_test::InCanvas;
using converter_test::PictureOf;

const char* const kIdentify = "/usr/bin/identify";
const char* const kMagickConvert = "/usr/bin/convert";

// Patterns in colours, blinking codes (1-19: the full block blinking, 36-39 and others:
// patterns blinking in colours 12-15) and empty cells.
Bytes BlinkingPicture(int rows) {
  return PictureOf(rows, [rows](int c, int r) {
    if (!InCanvas(c, r, rows)) return 0;
    if (r == 3 && c <= 19) return c;
    if (r == 4 && c <= 12) return c * 20 - 4 + c % 4;
    return (c * 7 + r * 3) % 13 == 0 ? 0 : ((c + r) % 12 + 1) * 20 + (c % 15) + 1;
  });
}

// The same picture with each blinking cell empty: what its hidden phase shows.
Bytes WithoutBlinking(int rows) {
  return PictureOf(rows, [rows](int c, int r) {
    if (!InCanvas(c, r, rows)) return 0;
    if ((r == 3 && c <= 19) || (r == 4 && c <= 12)) return 0;
    return (c * 7 + r * 3) % 13 == 0 ? 0 : ((c + r) % 12 + 1) * 20 + (c % 15) + 1;
  });
}

class Gif : public converter_test::ConverterTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kIdentify) || !std::filesystem::exists(kMagickConvert)) {
      GTEST_SKIP() << "ImageMagick is not installed";
    }
  }
  // One line per frame: "index width height delay iterations".
  std::vector<std::string> Frames(const std::string& file) {
    const converter_test::ProcessResult result =
        converter_test::RunProgram({kIdentify, "-format", "%p %W %H %T\n", file}, dir_);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return converter_test::LinesOf(result.out);
  }
  // Frame `index` of a GIF as ImageMagick decodes it, compared pixel by pixel with a PNG.
  void ExpectFrameIs(const std::string& gif, int index, const std::string& png) {
    const std::string frame = "frame" + std::to_string(index) + ".png";
    const converter_test::ProcessResult result = converter_test::RunProgram(
        {kMagickConvert, gif + "[" + std::to_string(index) + "]", "PNG24:" + frame}, dir_);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const auto decoded = converter_test::DecodePng(converter_test::ReadFile(dir_ / frame).value());
    const auto wanted = converter_test::DecodePng(converter_test::ReadFile(dir_ / png).value());
    ASSERT_TRUE(decoded && wanted);
    EXPECT_EQ(decoded->width, wanted->width);
    EXPECT_EQ(decoded->height, wanted->height);
    EXPECT_TRUE(decoded->pixels == wanted->pixels)
        << gif << " frame " << index << " is not " << png;
  }
};

TEST_P(Gif, BlinkingCellsTakeTurnsAtTheBlinkRateForEver) {
  const int rows = GetParam();
  converter_test::WriteFile(dir_ / "BILD.ZKR", BlinkingPicture(rows));
  converter_test::WriteFile(dir_ / "RUHIG.ZKR", WithoutBlinking(rows));
  ASSERT_EQ(Convert({"-o", "BILD.gif", "BILD.ZKR"}).exit_code, 0);
  ASSERT_EQ(Convert({"-o", "BILD.png", "BILD.ZKR"}).exit_code, 0);
  ASSERT_EQ(Convert({"-o", "RUHIG.png", "RUHIG.ZKR"}).exit_code, 0);
  EXPECT_EQ(Frames("BILD.gif"),
            (std::vector<std::string>{"0 640 400 " + std::to_string(converter::kVisibleDelay),
                                      "1 640 400 " + std::to_string(converter::kHiddenDelay)}));
  EXPECT_EQ(converter::kVisibleDelay + converter::kHiddenDelay, 91) << "0.914 s a blink";
  const converter_test::ProcessResult verbose =
      converter_test::RunProgram({kIdentify, "-verbose", "BILD.gif[0]"}, dir_);
  EXPECT_NE(verbose.out.find("Iterations: 0"), std::string::npos) << "loops for ever";
  ExpectFrameIs("BILD.gif", 0, "BILD.png");
  ExpectFrameIs("BILD.gif", 1, "RUHIG.png");
}

// A picture whose cells look the same in both phases is one still frame: one without blinking,
// and one whose only blinking cells are blinking black blocks (code 4) on black.
TEST_P(Gif, APictureWithoutBlinkingIsOneStillFrame) {
  const int rows = GetParam();
  Bytes black_blinking = WithoutBlinking(rows);
  for (int c = 1; c <= 19; ++c) black_blinking[picture::GridOffset(c, 3, rows)] = 4;
  for (const Bytes& still : {WithoutBlinking(rows), black_blinking}) {
    converter_test::WriteFile(dir_ / "RUHIG.ZKR", still);
    ASSERT_EQ(Convert({"-f", "gif", "RUHIG.ZKR"}).exit_code, 0) << "RUHIG.gif beside it";
    ASSERT_EQ(Convert({"-o", "RUHIG.png", "RUHIG.ZKR"}).exit_code, 0);
    EXPECT_EQ(Frames("RUHIG.gif"), (std::vector<std::string>{"0 640 400 0"}));
    ExpectFrameIs("RUHIG.gif", 0, "RUHIG.png");
    const std::string bytes = converter_test::ReadFile(dir_ / "RUHIG.gif").value_or("");
    EXPECT_EQ(bytes.find("NETSCAPE2.0"), std::string::npos) << "no loop for a still image";
  }
}

// The converter's GIF image of a picture gives the picture back, as its PNG image does: the
// first frame is the visible phase, each blinking cell as the pen's code that draws it so.
TEST_P(Gif, ItsImageComesBackAsThePicture) {
  const int rows = GetParam();
  converter_test::WriteFile(dir_ / "RUHIG.ZKR", converter_test::PictureOf(rows, [](int c, int r) {
                              return picture::EncodeCell((c + r) % 12 + 1, (c * 3 + r) % 15 + 1);
                            }));
  ASSERT_EQ(Convert({"-o", "RUHIG.gif", "RUHIG.ZKR"}).exit_code, 0);
  ASSERT_EQ(Convert({"-f", "zkr", "-o", "ZURUECK.ZKR", "RUHIG.gif"}).exit_code, 0);
  ASSERT_EQ(Convert({"-f", "zkr", "-o", "KANON.ZKR", "RUHIG.ZKR"}).exit_code, 0);
  EXPECT_EQ(converter_test::ReadBytes(dir_ / "ZURUECK.ZKR"),
            converter_test::ReadBytes(dir_ / "KANON.ZKR"));
}

INSTANTIATE_TEST_SUITE_P(Layouts, Gif, ::testing::Values(25, 50), converter_test::RowsName());

}  // namespace

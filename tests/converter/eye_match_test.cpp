// The eye's matcher: ramps from black to each colour come back as ramps (the lightness seen from a
// distance never falling along them, a grey one in greys alone), smooth areas without structure
// that they lack, the drawing of codes comes back as those codes, and kept cells stay.
#include "converter/matching/eye_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "console/pc_colours.h"
#include "converter/canvas/cell_codes.h"
#include "converter/matching/blur.h"
#include "converter/matching/colour_error.h"
#include "converter/testing/seen_error.h"
#include "picture/cell.h"

namespace {

using converter::LinearColour;

constexpr int kColumns = 32;
constexpr int kRows = 6;

// A ramp across the box from black to a VGA colour, in even steps of its sRGB values.
std::vector<LinearColour> Ramp(int colour, int cell_height) {
  const std::uint32_t end = console::VgaColour(colour);
  const int width = kColumns * 8;
  std::vector<LinearColour> pixels;
  for (int y = 0; y < kRows * cell_height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto at = [&](int shift) {
        return converter::LinearOf(static_cast<std::uint32_t>(
            std::lround(((end >> shift) & 0xFF) * static_cast<double>(x) / (width - 1))));
      };
      pixels.push_back({at(16), at(8), at(0)});
    }
  }
  return pixels;
}

// The largest fall of lightness along a ramp drawn over the whole box, seen from where a cell's
// pixels blend: each pixel column's mean colour over the rows, then LargestLightnessFall.
double LargestFall(const std::vector<LinearColour>& drawn, int cell_height) {
  const int width = kColumns * 8;
  const int height = kRows * cell_height;
  std::vector<LinearColour> profile(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) {
      const LinearColour& pixel = drawn[static_cast<std::size_t>(y * width + x)];
      profile[static_cast<std::size_t>(x)].red += pixel.red / static_cast<float>(height);
      profile[static_cast<std::size_t>(x)].green += pixel.green / static_cast<float>(height);
      profile[static_cast<std::size_t>(x)].blue += pixel.blue / static_cast<float>(height);
    }
  }
  return converter::LargestLightnessFall(profile);
}

class EyeMatch : public ::testing::TestWithParam<int> {
 protected:
  int CellHeight() const { return GetParam(); }
  const converter::CellGlyphs glyphs_ = converter::CellGlyphs::Vga(GetParam());
};

// Never falling by a visible step: less than 0.01 of OKLab lightness, about a just noticeable
// difference. A ramp to a grey (dark grey, light grey, white) takes no other colour.
TEST_P(EyeMatch, RampsFromBlackComeBackAsRamps) {
  for (int colour = 1; colour < 16; ++colour) {
    const std::vector<LinearColour> ramp = Ramp(colour, CellHeight());
    const std::vector<picture::CellCode> codes =
        converter::MatchByEye(ramp, kColumns, kRows, glyphs_);
    ASSERT_EQ(codes.size(), static_cast<std::size_t>(kColumns * kRows));
    EXPECT_LT(LargestFall(converter::DrawnCodes(codes, kColumns, glyphs_), CellHeight()), 0.01)
        << "colour " << colour;
    for (int row = 0; row < kRows; ++row) {
      EXPECT_EQ(codes[static_cast<std::size_t>(row * kColumns + kColumns - 1)],
                picture::EncodeCell(1, colour))
          << "the colour itself at the end";
    }
    if (colour == 7 || colour == 8 || colour == 15) {
      for (const picture::CellCode code : codes) {
        const int used = code == 0 ? 0 : picture::DecodeCell(code).colour;
        EXPECT_TRUE(used == 0 || used == 7 || used == 8 || used == 15)
            << "colour " << used << " in the ramp to " << colour;
      }
    }
  }
}

// The drawing of any pen's codes comes back as the codes: nothing looks more like it.
TEST_P(EyeMatch, TheDrawingOfCodesComesBackAsTheCodes) {
  std::mt19937 random(7);
  std::vector<picture::CellCode> codes;
  for (int cell = 0; cell < kColumns * kRows; ++cell) {
    const int pattern = static_cast<int>(random() % 13);
    codes.push_back(
        pattern == 0 ? 0 : picture::EncodeCell(pattern, static_cast<int>(random() % 15) + 1));
  }
  const std::vector<LinearColour> drawn = converter::DrawnCodes(codes, kColumns, glyphs_);
  EXPECT_EQ(converter::MatchByEye(drawn, kColumns, kRows, glyphs_), codes);
}

// Kept cells stay as they are, a code that no pen paints too (blinking), and the others are
// chosen around them.
TEST_P(EyeMatch, KeptCellsStay) {
  const std::vector<LinearColour> ramp = Ramp(12, CellHeight());
  std::vector<int> fixed(static_cast<std::size_t>(kColumns * kRows), converter::kFreeCell);
  fixed[3] = picture::EncodeCell(5, 2);
  fixed[40] = 0;
  fixed[kColumns * kRows - 1] = 17;  // a full block in blinking colour 253
  const std::vector<picture::CellCode> codes =
      converter::MatchByEye(ramp, kColumns, kRows, glyphs_, fixed);
  EXPECT_EQ(codes[3], picture::EncodeCell(5, 2));
  EXPECT_EQ(codes[40], 0);
  EXPECT_EQ(codes[kColumns * kRows - 1], 17);
  EXPECT_EQ(codes[kColumns * kRows - 2], picture::EncodeCell(1, 12));
}

// A smooth area of a colour that no code draws (a cat's tan, a wallpaper's teal, a pale pink, a
// grey between the greys) is drawn with the empty cell, the block and the shades alone, in few
// codes: no frame piece's lines where the image has no edge, and no chequer of many tones.
TEST_P(EyeMatch, ASmoothAreaHasNoStructureThatItLacks) {
  for (const std::uint32_t rgb : {0xB58C64U, 0x0B4A5EU, 0xE8B4C0U, 0x7A7A7AU, 0x3C5A28U}) {
    const LinearColour colour{converter::LinearOf(rgb >> 16), converter::LinearOf(rgb >> 8),
                              converter::LinearOf(rgb)};
    const std::vector<LinearColour> field(
        static_cast<std::size_t>(kColumns * 8 * kRows * CellHeight()), colour);
    const std::vector<picture::CellCode> codes =
        converter::MatchByEye(field, kColumns, kRows, glyphs_);
    std::vector<picture::CellCode> used;
    for (const picture::CellCode code : codes) {
      EXPECT_TRUE(code == 0 || picture::DecodeCell(code).pattern <= 4)
          << "a frame piece (code " << int{code} << ") in the field of " << std::hex << rgb;
      if (std::find(used.begin(), used.end(), code) == used.end()) used.push_back(code);
    }
    EXPECT_LE(used.size(), 4U) << "codes in the field of " << std::hex << rgb;
  }
}

// The threads lent to the matcher change nothing of its codes: none, and more than it can use.
TEST_P(EyeMatch, TheCodesDoNotDependOnTheThreads) {
  constexpr int kWide = 64;  // blocks enough for several threads at a time
  constexpr int kTall = 12;
  std::mt19937 random(11);
  std::vector<LinearColour> noise(static_cast<std::size_t>(kWide * 8 * kTall * CellHeight()));
  for (LinearColour& pixel : noise) {
    pixel = {static_cast<float>(random() % 256) / 255.0F,
             static_cast<float>(random() % 256) / 255.0F,
             static_cast<float>(random() % 256) / 255.0F};
  }
  const std::vector<picture::CellCode> alone = converter::MatchByEye(noise, kWide, kTall, glyphs_);
  converter::WorkThreads threads(16);
  EXPECT_EQ(converter::MatchByEye(noise, kWide, kTall, glyphs_, {}, &threads), alone);
  EXPECT_EQ(threads.Borrow(16), 16) << "the lent threads came back";
}

TEST_P(EyeMatch, AnEmptyBoxHasNoCodes) {
  EXPECT_TRUE(converter::MatchByEye({}, 0, 0, glyphs_).empty());
}

INSTANTIATE_TEST_SUITE_P(CellHeights, EyeMatch, ::testing::Values(16, 8),
                         [](const ::testing::TestParamInfo<int>& param) {
                           return "Cells8x" + std::to_string(param.param);
                         });

}  // namespace

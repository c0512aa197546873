// ANSI art: read back by a small ANSI interpreter of the classic kind (CP437 bytes, SGR 0, 1, 5,
// 30-37, 40-47, CR, LF), it gives the canvas cell for cell; the SAUCE record says what viewers
// need.
#include "converter/formats/ansi_art.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tests/converter/converter_fixture.h"

namespace {

using converter::Canvas;
using converter_test::AllCodesPicture;

// PC colour of each ANSI colour number.
constexpr std::array<int, 8> kPcOfAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

struct Screen {
  std::array<console::Cell, 80 * 50> cells{};
  int lines = 1;  // lines written to, counting the one the cursor ends on
  const console::Cell& At(int c, int r) const {
    return cells[static_cast<std::size_t>((r - 1) * 80 + (c - 1))];
  }
};

// Interprets the data part of an .ans file on an 80-column screen; fails the test on anything
// a classic viewer would not understand.
Screen Interpret(const std::string& data) {
  Screen screen;
  int column = 1;
  int row = 1;
  bool bright = false;
  bool blink = false;
  int fg = 7;
  int bg = 0;
  for (std::size_t at = 0; at < data.size(); ++at) {
    const auto byte = static_cast<std::uint8_t>(data[at]);
    if (byte == 0x1B) {
      EXPECT_EQ(data.at(at + 1), '[');
      const std::size_t end = data.find('m', at);
      EXPECT_NE(end, std::string::npos);
      std::string params = data.substr(at + 2, end - at - 2) + ";";
      for (std::size_t from = 0, semi; (semi = params.find(';', from)) != std::string::npos;
           from = semi + 1) {
        const int value = std::stoi(params.substr(from, semi - from));
        if (value == 0) {
          bright = blink = false;
          fg = 7;
          bg = 0;
        } else if (value == 1) {
          bright = true;
        } else if (value == 5) {
          blink = true;
        } else if (value >= 30 && value <= 37) {
          fg = kPcOfAnsi[static_cast<std::size_t>(value - 30)];
        } else if (value >= 40 && value <= 47) {
          bg = kPcOfAnsi[static_cast<std::size_t>(value - 40)];
        } else {
          ADD_FAILURE() << "SGR " << value;
        }
      }
      at = end;
    } else if (byte == '\r') {
      column = 1;
    } else if (byte == '\n') {
      ++row;
      screen.lines = row;
    } else {
      EXPECT_GE(byte, 0x20) << "control byte " << int{byte};
      EXPECT_LE(column, 80) << "row " << row << " longer than the screen";
      const auto attr =
          static_cast<std::uint8_t>(fg | (bright ? 8 : 0) | bg << 4 | (blink ? 0x80 : 0));
      if (column <= 80 && row <= 50) {
        screen.cells[static_cast<std::size_t>((row - 1) * 80 + (column - 1))] =
            console::Cell{byte, attr};
      }
      ++column;
    }
  }
  return screen;
}

std::uint32_t Little(const std::string& bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) {
    value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

converter::SauceFields Fields(const std::string& title, const char* date = "19991231") {
  converter::SauceFields fields;
  fields.title = title;
  fields.date = date;
  return fields;
}

class AnsiArtLayout : public ::testing::TestWithParam<int> {};

TEST_P(AnsiArtLayout, ReadsBackAsTheCanvasWithItsSauceRecord) {
  const int rows = GetParam();
  const Canvas canvas(AllCodesPicture(rows));
  const std::string art = converter::AnsiArt(canvas, Fields("ALLE CODES", "20240229"));

  ASSERT_GT(art.size(), 129u);
  const std::string sauce = art.substr(art.size() - 128);
  const std::string data = art.substr(0, art.size() - 129);
  EXPECT_EQ(art[art.size() - 129], '\x1A') << "end-of-file mark before the record";
  EXPECT_EQ(data.find('\x1A'), std::string::npos);

  EXPECT_EQ(sauce.substr(0, 7), "SAUCE00");
  EXPECT_EQ(sauce.substr(7, 35), "ALLE CODES" + std::string(25, ' '));
  EXPECT_EQ(sauce.substr(42, 40), std::string(40, ' ')) << "author and group";
  EXPECT_EQ(sauce.substr(82, 8), "20240229");
  EXPECT_EQ(Little(sauce, 90, 4), data.size()) << "file size without the record";
  EXPECT_EQ(sauce[94], 1) << "character";
  EXPECT_EQ(sauce[95], 1) << "ANSi";
  EXPECT_EQ(Little(sauce, 96, 2), 80u);
  EXPECT_EQ(Little(sauce, 98, 2), static_cast<std::uint32_t>(rows));
  EXPECT_EQ(Little(sauce, 100, 4), 0u);
  EXPECT_EQ(sauce[104], 0) << "no comment lines";
  EXPECT_EQ(sauce[105] & 0x01, 0) << "blink means blink, not bright backgrounds";
  const std::string font = rows == 50 ? "IBM VGA50" : "IBM VGA";
  EXPECT_EQ(sauce.substr(106, 22), font + std::string(22 - font.size(), '\0'));

  const Screen screen = Interpret(data);
  EXPECT_EQ(screen.lines, rows) << "CR LF between the rows, none after the last";
  for (int c = 1; c <= 80; ++c) {
    for (int r = 1; r <= rows; ++r) {
      const console::Cell& want = canvas.At(c, r);
      const console::Cell& got = screen.At(c, r);
      ASSERT_EQ(got.ch, want.ch) << "cell " << c << "," << r;
      if (want.ch != ' ') {
        ASSERT_EQ(got.attr, want.attr) << "cell " << c << "," << r;
      }
    }
  }
  EXPECT_EQ(data.substr(data.size() - 4), "\x1b[0m") << "attributes reset at the end";
  for (std::size_t at = data.find('\n'); at != std::string::npos; at = data.find('\n', at + 1)) {
    EXPECT_EQ(data[at - 1], '\r') << "line ends are CR LF";
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, AnsiArtLayout, ::testing::Values(25, 50),
                         converter_test::RowsName());

TEST(SauceRecord, TitleHoldsOnlyPrintableCodePage437) {
  std::string title = "\x1b[31mR\x84T\n\t\x7f\x01\xFF";
  title += '\0';
  const std::string record = converter::SauceRecord(Fields(title), 7);
  ASSERT_EQ(record.size(), 128u);
  EXPECT_EQ(record.substr(7, 35), "?[31mR\x84T????\xFF?" + std::string(21, ' '));
}

TEST(SauceRecord, TitleIsCutToItsFieldAndTheRecordIs128Bytes) {
  const std::string record = converter::SauceRecord(Fields(std::string(50, 'T')), 7);
  ASSERT_EQ(record.size(), 128u);
  EXPECT_EQ(record.substr(7, 35), std::string(35, 'T'));
  EXPECT_EQ(record.substr(42, 20), std::string(20, ' '));
}

}  // namespace

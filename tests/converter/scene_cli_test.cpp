// The art scene's files through the real Zellwandel: long art by screens, wide art cut to 80
// columns, each said in one line; files of kinds it does not read refused in one line; an XBin
// known by its content; 9-pixel cells (asked for, or by SAUCE) and the DOS aspect in the images'
// sizes; the options' refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/converter/converter_fixture.h"

namespace {

using converter_test::ProcessResult;

class SceneCli : public converter_test::ConverterTest {};

// 60 rows of full blocks, each row in a colour of its own: three screens of 23 rows.
std::string LongArt() {
  std::string art;
  for (int row = 1; row <= 60; ++row) {
    art += "\x1b[" + std::to_string(30 + row % 7 + 1) + "m" + std::string(40, '\xdb') + "\r\n";
  }
  return art;
}

std::string Sauce(int data_type, int file_type, int width, int height, int flags = 0) {
  std::string record = "SAUCE00" + std::string(75, ' ') + "20240101" + std::string(4, '\0');
  record += static_cast<char>(data_type);
  record += static_cast<char>(file_type);
  record += {static_cast<char>(width & 0xFF), static_cast<char>(width >> 8),
             static_cast<char>(height & 0xFF), static_cast<char>(height >> 8)};
  record += std::string(4 + 1, '\0');
  record += static_cast<char>(flags);
  record += std::string(22, '\0');
  return "\x1a" + record;
}

TEST_F(SceneCli, LongArtComesInScreenByScreenAndSaysHowMany) {
  converter_test::WriteFile(dir_ / "LANG.ans", LongArt());
  ProcessResult result = Convert({"-f", "zkr", "-o", "EINS.ZKR", "LANG.ans"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err,
            "Zellwandel: LANG.ans: took the first screen of 3 (23 rows each; --screen N for "
            "another, --screens for all)\n");

  result = Convert({"-f", "zkr", "--screen", "3", "-o", "DREI.ZKR", "LANG.ans"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "");
  result = Convert({"-f", "zkr", "--screen", "4", "-o", "VIER.ZKR", "LANG.ans"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "Zellwandel: LANG.ans: no screen 4: the art fills 3 screens of 23 rows\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "VIER.ZKR"));

  result = Convert({"-f", "zkr", "--screens", "-o", dir_.string() + "/", "LANG.ans"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  const auto first = converter_test::ReadBytes(dir_ / "LANG-1.ZKR");
  const auto third = converter_test::ReadBytes(dir_ / "LANG-3.ZKR");
  ASSERT_EQ(first.size(), 2000u);
  ASSERT_EQ(third.size(), 2000u);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "LANG-2.ZKR"));
  EXPECT_EQ(first, converter_test::ReadBytes(dir_ / "EINS.ZKR"));
  EXPECT_EQ(third, converter_test::ReadBytes(dir_ / "DREI.ZKR"));
  // Row 47 of the art (its 1st of the third screen) on the canvas's first row: full blocks in
  // colour 47 % 7 + 1 = 6 (ANSI cyan, PC colour 3).
  EXPECT_EQ(third[1], 20 + 3);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "LANG-4.ZKR"));

  // One row beyond a screen is a screen of its own.
  std::string one_more;
  for (int row = 1; row <= 24; ++row)
    one_more += "\x1b[3" + std::to_string(row % 7 + 1) + "m\xdb\r\n";
  converter_test::WriteFile(dir_ / "RAND.ans", one_more);
  result = Convert({"-f", "zkr", "--screen", "2", "-o", "ZWEI.ZKR", "RAND.ans"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  const auto second = converter_test::ReadBytes(dir_ / "ZWEI.ZKR");
  ASSERT_EQ(second.size(), 2000u);
  EXPECT_EQ(second[1], 20 + 1) << "row 24 (ANSI blue, PC colour 1) on the canvas's first row";

  // But a row that draws nothing but black is no screen: blinking blanks, a glyph in black on
  // black.
  std::string blank_below;
  for (int row = 1; row <= 23; ++row) blank_below += "\x1b[0;31m\xdb\r\n";
  for (const std::string last : {"\x1b[5m    ", "\x1b[0;30m\xdb"}) {
    converter_test::WriteFile(dir_ / "SCHWARZ.ans", blank_below + last);
    result = Convert({"-f", "zkr", "-o", "SCHWARZ.ZKR", "SCHWARZ.ans"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "") << ::testing::PrintToString(last);
  }
}

TEST_F(SceneCli, WideArtTakesItsFirstEightyColumnsAndSaysSo) {
  const std::string row = std::string(80, '\xdb') + "\x1b[31m" + std::string(80, '\xdb');
  converter_test::WriteFile(dir_ / "BREIT.ans", row + "\r\n" + row + Sauce(1, 1, 160, 2));
  const ProcessResult result = Convert({"-f", "zkr", "-o", "B.ZKR", "BREIT.ans"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "Zellwandel: BREIT.ans: 160 columns wide: took the first 80\n");
  const auto picture = converter_test::ReadBytes(dir_ / "B.ZKR");
  ASSERT_EQ(picture.size(), 2000u);
  EXPECT_EQ(picture[1], 20 + 7) << "the first row grey, its red half not wrapped into the next";
  EXPECT_EQ(picture[2], 0) << "the row that the line end after the full row makes";
  EXPECT_EQ(picture[3], 20 + 4) << "the second row red";
}

// Art beyond the rows kept (10,000) is cut there, and the run says so: ANSI art that runs on,
// and an XBin whose header says how long it is.
TEST_F(SceneCli, ArtLongerThanTheRowsKeptIsCutAndSaysSo) {
  std::string ansi;
  for (int row = 1; row <= 10050; ++row)
    ansi += "\x1b[3" + std::to_string(row % 7 + 1) + "m\xdb\r\n";
  std::string xbin = std::string("XBIN\x1a\x01\x00\xe0\x2e\x10\x00", 11);  // 1 x 12000
  for (int row = 1; row <= 12000; ++row) xbin += "\xdb\x0e";
  converter_test::WriteFile(dir_ / "ENDLOS.ans", ansi);
  converter_test::WriteFile(dir_ / "ENDLOS.xb", xbin);
  for (const auto& [file, rows] :
       std::vector<std::pair<std::string, int>>{{"ENDLOS.ans", 10050}, {"ENDLOS.xb", 12000}}) {
    const ProcessResult result = Convert({"-f", "zkr", "-o", "E.ZKR", file});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "Zellwandel: " + file +
                              ": took the first screen of 435 (23 rows each; --screen N for "
                              "another, --screens for all)\nZellwandel: " +
                              file + ": " + std::to_string(rows) +
                              " rows long: took the first 10000\n");
  }
}

TEST_F(SceneCli, KindsNotReadAreOneLineAndFail) {
  converter_test::WriteFile(dir_ / "VEKTOR.ans", "!|1K" + Sauce(1, 3, 0, 0));
  converter_test::WriteFile(dir_ / "KLANG", std::string(300, 'x') + Sauce(4, 0, 0, 0));
  ProcessResult result = Convert({"-f", "zkr", "-o", dir_.string() + "/", "VEKTOR.ans", "KLANG"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err,
            "Zellwandel: VEKTOR.ans: a RIPscrip file (so its SAUCE record says), which is not "
            "read\n"
            "Zellwandel: KLANG: a sound file (so its SAUCE record says), which is not read\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "VEKTOR.ZKR"));

  // An XBin without SAUCE or extension is known by its signature; one cut short is refused.
  std::string xbin = std::string("XBIN\x1a\x02\x00\x01\x00\x10\x00", 11) + "\xdb\x0e\xdb\x0e";
  converter_test::WriteFile(dir_ / "XBIN-OHNE", xbin);
  converter_test::WriteFile(dir_ / "KURZ", xbin.substr(0, 9) + "\x10\x02");
  result = Convert({"-f", "zkr", "-o", dir_.string() + "/", "XBIN-OHNE", "KURZ"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "Zellwandel: KURZ: cut short: the file ends before its font\n");
  const auto picture = converter_test::ReadBytes(dir_ / "XBIN-OHNE.ZKR");
  ASSERT_EQ(picture.size(), 2000u);
  EXPECT_EQ(picture[1], 20 + 14);
  EXPECT_EQ(picture[25 + 1], 20 + 14);
}

TEST_F(SceneCli, NineDotCellsAndTheDosAspectGiveTheirSizes) {
  converter_test::WriteFile(dir_ / "BILD.ZKR", converter_test::AllCodesPicture(25));
  struct Case {
    std::vector<std::string> options;
    int width;
    int height;
  };
  for (const Case& c : std::vector<Case>{{{"--cell-width", "9"}, 720, 400},
                                         {{"--dos-aspect"}, 640, 480},
                                         {{"--cell-width=9", "--dos-aspect"}, 720, 480},
                                         {{"--dos-aspect", "--size", "240"}, 240, 180}}) {
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"-f", "png", "-o", "B.png", "BILD.ZKR"});
    ASSERT_EQ(Convert(arguments).exit_code, 0);
    const auto image =
        converter_test::DecodePng(converter_test::ReadFile(dir_ / "B.png").value_or(""));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, c.width) << ::testing::PrintToString(c.options);
    EXPECT_EQ(image->height, c.height) << ::testing::PrintToString(c.options);
  }
  // Art whose SAUCE record gives a letter spacing of 9 pixels (flags 0x04), or the aspect ratio
  // of a legacy device (0x08), is drawn so, unless the command line says otherwise.
  converter_test::WriteFile(dir_ / "NEUN.ans", "\x1b[31m\xdb" + Sauce(1, 1, 80, 25, 0x04));
  converter_test::WriteFile(dir_ / "DOS.ans", "\x1b[31m\xdb" + Sauce(1, 1, 80, 25, 0x08));
  converter_test::WriteFile(dir_ / "QUADRAT.ans", "\x1b[31m\xdb" + Sauce(1, 1, 80, 25, 0x10));
  struct Asked {
    const char* file;
    std::vector<std::string> options;
    int width;
    int height;
  };
  for (const Asked& c : std::vector<Asked>{{"NEUN.ans", {}, 720, 400},
                                           {"NEUN.ans", {"--cell-width", "8"}, 640, 400},
                                           {"DOS.ans", {}, 640, 480},
                                           {"DOS.ans", {"--no-dos-aspect"}, 640, 400},
                                           {"QUADRAT.ans", {}, 640, 400},
                                           {"QUADRAT.ans", {"--dos-aspect"}, 640, 480}}) {
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"-f", "png", "-o", "N.png", c.file});
    ASSERT_EQ(Convert(arguments).exit_code, 0);
    const std::string what = c.file + (" " + ::testing::PrintToString(c.options));
    const auto image =
        converter_test::DecodePng(converter_test::ReadFile(dir_ / "N.png").value_or(""));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, c.width) << what;
    EXPECT_EQ(image->height, c.height) << what;
  }
}

TEST_F(SceneCli, OptionsThatDoNotGoTogetherAreRefused) {
  converter_test::WriteFile(dir_ / "BILD.ZKR", converter_test::AllCodesPicture(25));
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--screen", "2", "--screens", "-f", "zkr"},
       "--screen takes one screen and --screens all of them: give one of them"},
      {{"--screens", "-o", "-"},
       "--screens writes a file for each screen; name a directory or a file with -o"},
      {{"--screen", "0", "-f", "zkr"},
       "option --screen needs the number of a screen (1 onwards), not '0'"},
      {{"--cell-width", "7", "-f", "png"}, "unknown cell width '7' (8 or 9 pixels)"},
      {{"--cell-width", "9", "-f", "ans"},
       "--cell-width draws PNG images, web pages and GIF images only, not ANSI art"},
      {{"--dos-aspect", "-f", "gif"},
       "--dos-aspect stretches PNG images and web pages only, not GIF images"},
  };
  for (const auto& [options, message] : cases) {
    std::vector<std::string> arguments = options;
    arguments.push_back("BILD.ZKR");
    const ProcessResult result = Convert(arguments);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.err, "Zellwandel: " + message + " (see Zellwandel --help)\n");
  }
}

}  // namespace

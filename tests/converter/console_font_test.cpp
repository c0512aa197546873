// Reading console fonts: both PSF versions, plain and gzip-compressed, their Unicode tables,
// and a clear error for every kind of broken or missing file.
#include "converter/glyphs/console_font.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <utility>

#include "tests/converter/converter_fixture.h"
#include "tests/converter/font_builder.h"

namespace {

using converter::ConsoleFont;
using converter::FontError;
using converter_test::TestGlyph;

const std::vector<TestGlyph> kGlyphs = {
    {{0x80, 0x40, 0x20, 0x10}, {U'A'}, {}},
    {{0xFF, 0xFF, 0xFF, 0xFF}, {U'\u2588'}, {U'\u2588', U'\u0301'}},
    {{0x00, 0x1F, 0x18, 0x18}, {U'\u250C', U'\u2554'}, {}},
};

void ExpectTestFont(const ConsoleFont& font) {
  EXPECT_EQ(font.Width(), 8);
  EXPECT_EQ(font.Height(), 4);
  EXPECT_EQ(font.GlyphOf(U'A'), 0u);
  EXPECT_EQ(font.GlyphOf(U'\u2588'), 1u);
  EXPECT_EQ(font.GlyphOf(U'\u2554'), 2u);
  EXPECT_EQ(font.GlyphOf(U'\u0301'), std::nullopt) << "combining sequences are not characters";
  EXPECT_EQ(font.GlyphOf(U'B'), std::nullopt);
  EXPECT_EQ(font.CharactersOf(2), (std::vector<char32_t>{U'\u250C', U'\u2554'}));
  EXPECT_TRUE(font.Lit(0, 0, 0));
  EXPECT_FALSE(font.Lit(0, 1, 0));
  EXPECT_TRUE(font.Lit(0, 3, 3));
  EXPECT_TRUE(font.Lit(2, 7, 1));
  EXPECT_FALSE(font.Lit(2, 2, 1));
  EXPECT_FALSE(font.Lit(1, 8, 0)) << "outside the glyph";
}

TEST(ConsoleFont, ReadsVersionTwoWithItsTable) {
  const ConsoleFont font = ConsoleFont::Parse(converter_test::Psf2(kGlyphs, 4), "test");
  EXPECT_EQ(font.GlyphCount(), 3u);
  ExpectTestFont(font);
}

TEST(ConsoleFont, ReadsVersionOneWithItsTable) {
  for (const bool five_twelve : {false, true}) {
    const ConsoleFont font =
        ConsoleFont::Parse(converter_test::Psf1(kGlyphs, 4, five_twelve), "test");
    EXPECT_EQ(font.GlyphCount(), five_twelve ? 512u : 256u);
    ExpectTestFont(font);
  }
}

class ConsoleFontFile : public converter_test::ConverterTest {};

TEST_F(ConsoleFontFile, ReadsPlainAndGzipFiles) {
  const std::string bytes = converter_test::Psf2(kGlyphs, 4);
  converter_test::WriteFile(dir_ / "plain.psf", bytes);
  ASSERT_TRUE(converter_test::WriteGzip(dir_ / "packed.psf.gz", bytes));
  ExpectTestFont(converter::LoadConsoleFont((dir_ / "plain.psf").string()));
  ExpectTestFont(converter::LoadConsoleFont((dir_ / "packed.psf.gz").string()));
}

TEST_F(ConsoleFontFile, MissingFileNamesItAndTheReason) {
  const std::string path = (dir_ / "none.psf.gz").string();
  try {
    converter::LoadConsoleFont(path);
    FAIL() << "no error";
  } catch (const FontError& error) {
    EXPECT_EQ(std::string(error.what()), path + ": No such file or directory");
  }
}

// A damaged gzip file and a file that is no plain file: each one line that names the file once,
// and a FIFO without a writer is refused at once instead of waited for.
TEST_F(ConsoleFontFile, DamagedOrNoPlainFileIsOneReason) {
  const std::string damaged = (dir_ / "damaged.psf.gz").string();
  ASSERT_TRUE(converter_test::WriteGzip(damaged, converter_test::Psf2(kGlyphs, 4)));
  std::string bytes = converter_test::ReadFile(damaged).value_or("");
  ASSERT_GT(bytes.size(), 8u);
  bytes[bytes.size() - 8] = static_cast<char>(bytes[bytes.size() - 8] ^ 0x55);  // the CRC-32
  converter_test::WriteFile(damaged, bytes);
  const std::string fifo = (dir_ / "fifo.psf.gz").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string directory = (dir_ / "dir.psf").string();
  std::filesystem::create_directory(directory);
  ::alarm(20);  // a read that waits for the FIFO's writer ends the test
  for (const auto& [path, reason] :
       {std::pair{damaged, "incorrect data check"}, std::pair{fifo, "not a plain file"},
        std::pair{directory, "not a plain file"}}) {
    try {
      converter::LoadConsoleFont(path);
      ADD_FAILURE() << path << ": no error";
    } catch (const FontError& error) {
      EXPECT_EQ(std::string(error.what()), path + ": " + reason);
    }
  }
  ::alarm(0);
}

struct BrokenCase {
  const char* name;
  std::string bytes;
  const char* message;
};

class BrokenFont : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenFont, IsRefusedWithAReason) {
  try {
    ConsoleFont::Parse(GetParam().bytes, "f");
    FAIL() << "no error";
  } catch (const FontError& error) {
    EXPECT_EQ(std::string(error.what()), std::string("f: ") + GetParam().message);
  }
}

std::string Cut(const std::string& bytes, std::size_t size) {
  return bytes.substr(0, size);
}

std::string WithField(std::string bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

const std::string kGood2 = converter_test::Psf2(kGlyphs, 4);
const std::string kGood1 = converter_test::Psf1(kGlyphs, 4, false);

INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenFont,
    ::testing::Values(
        BrokenCase{"Empty", "", "not a PSF console font"},
        BrokenCase{"OtherMagic", "GIF89a....", "not a PSF console font"},
        BrokenCase{"ShortHeader2", Cut(kGood2, 20), "PSF header cut short"},
        BrokenCase{"ShortGlyphs2", Cut(kGood2, 40), "PSF glyphs cut short"},
        BrokenCase{"ShortHeader1", Cut(kGood1, 3), "PSF header cut short"},
        BrokenCase{"ShortGlyphs1", Cut(kGood1, 100), "PSF glyphs cut short"},
        BrokenCase{"TooWide", WithField(kGood2, 28, 65), "PSF glyph size out of range"},
        BrokenCase{"NoHeight", WithField(kGood2, 24, 0), "PSF glyph size out of range"},
        BrokenCase{"HugeCount", WithField(kGood2, 16, 0xFFFFFFFF), "PSF header inconsistent"},
        BrokenCase{"GlyphBytes", WithField(kGood2, 20, 5), "PSF header inconsistent"},
        BrokenCase{"HeaderPastEnd", WithField(kGood2, 8, 1u << 30), "PSF glyphs cut short"}),
    converter_test::CaseName());

}  // namespace

#include "converter/glyphs/cell_glyphs.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "console/cp437.h"
#include "converter/glyphs/vga_glyphs.h"
#include "picture/cell.h"

namespace converter {
namespace {

constexpr int kMaxHeight = 16;
constexpr std::uint8_t kBlank = ' ';
constexpr std::uint8_t kDarkShade = 178;

// Box drawing and block elements: a glyph that the table lists for another of these characters
// as well only stands in for the one asked (a single-line corner for a double-line one).
constexpr char32_t kFirstBoxCharacter = U'\u2500';
constexpr char32_t kLastBoxCharacter = U'\u259F';

bool IsBoxCharacter(char32_t ch) {
  return ch >= kFirstBoxCharacter && ch <= kLastBoxCharacter;
}

// The glyph that draws the character as itself, if the font has one.
std::optional<std::size_t> OwnGlyph(const ConsoleFont& font, char32_t ch) {
  const std::optional<std::size_t> glyph = font.GlyphOf(ch);
  if (!glyph) return std::nullopt;
  for (const char32_t other : font.CharactersOf(*glyph)) {
    if (other != ch && IsBoxCharacter(other)) return std::nullopt;
  }
  return glyph;
}

std::uint8_t GlyphRow(const ConsoleFont& font, std::size_t glyph, int y) {
  std::uint8_t bits = 0;
  for (int x = 0; x < kCellWidth; ++x) {
    if (font.Lit(glyph, x, y)) bits = static_cast<std::uint8_t>(bits | (0x80 >> x));
  }
  return bits;
}

std::string CharacterName(std::uint8_t code) {
  std::string name;
  console::AppendUtf8(name, console::Cp437ToUnicode(code));
  char number[16];
  std::snprintf(number, sizeof number, " (U+%04X)",
                static_cast<unsigned>(console::Cp437ToUnicode(code)));
  return name + number;
}

// The candidate fonts of a directory in the order of preference: the preferred families, then
// the others by name.
std::vector<std::filesystem::path> CandidateFonts(const std::string& directory, int height) {
  const std::string suffix = "-VGA" + std::to_string(height) + ".psf";
  const std::array<std::string, 2> preferred = {"FullGreek", "FullCyrSlav"};
  std::vector<std::pair<std::ptrdiff_t, std::filesystem::path>> ranked;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
       entry.increment(error)) {
    std::string name = entry->path().filename().string();
    if (name.ends_with(".gz")) name.resize(name.size() - 3);
    if (!name.ends_with(suffix)) continue;
    const std::string family = name.substr(0, name.size() - suffix.size());
    const auto rank = std::find(preferred.begin(), preferred.end(), family) - preferred.begin();
    ranked.emplace_back(rank, entry->path());
  }
  std::sort(ranked.begin(), ranked.end());
  std::vector<std::filesystem::path> paths;
  paths.reserve(ranked.size());
  for (const auto& [rank, path] : ranked) paths.push_back(path);
  return paths;
}

}  // namespace

std::uint8_t CellGlyphs::Row(std::uint8_t code, int y) const {
  if (!held_[code] || y < 0 || y >= height_) return 0;
  return rows_[static_cast<std::size_t>(code) * kMaxHeight + static_cast<std::size_t>(y)];
}

void CellGlyphs::Set(std::uint8_t code, int y, std::uint8_t bits) {
  held_[code] = true;
  rows_[static_cast<std::size_t>(code) * kMaxHeight + static_cast<std::size_t>(y)] = bits;
}

CellGlyphs CellGlyphs::FromFont(const ConsoleFont& font, const std::string& path) {
  if (font.Width() != kCellWidth || font.Height() > kMaxHeight) {
    throw FontError(path + ": glyphs of " + std::to_string(font.Width()) + " x " +
                    std::to_string(font.Height()) +
                    " pixels; cells take glyphs 8 pixels wide and at most 16 high");
  }
  CellGlyphs glyphs;
  glyphs.height_ = font.Height();
  glyphs.font_path_ = path;
  for (int y = 0; y < glyphs.height_; ++y) glyphs.Set(kBlank, y, 0);
  for (std::size_t pattern = 1; pattern < picture::PatternTable.size(); ++pattern) {
    const std::uint8_t code = picture::PatternTable[pattern];
    const std::optional<std::size_t> glyph = OwnGlyph(font, console::Cp437ToUnicode(code));
    const std::span<const std::uint8_t> vga_rows = VgaGlyphRows(code, glyphs.height_);
    if (!glyph && code == kDarkShade && !vga_rows.empty()) {
      for (int y = 0; y < glyphs.height_; ++y)
        glyphs.Set(code, y, vga_rows[static_cast<std::size_t>(y)]);
      glyphs.dark_shade_drawn_ = true;
      continue;
    }
    if (!glyph) throw FontError(path + ": no glyph of its own for " + CharacterName(code));
    for (int y = 0; y < glyphs.height_; ++y) glyphs.Set(code, y, GlyphRow(font, *glyph, y));
  }
  return glyphs;
}

CellGlyphs CellGlyphs::Vga(int height, bool whole) {
  if (height != 8 && height != 16) {
    throw FontError("no built-in glyphs of 8 x " + std::to_string(height) + " pixels");
  }
  CellGlyphs glyphs;
  glyphs.height_ = height;
  for (int y = 0; y < height; ++y) glyphs.Set(kBlank, y, 0);
  for (int code = 0; code < 256; ++code) {
    const auto cp437 = static_cast<std::uint8_t>(code);
    if (whole || picture::PatternOfGlyph(cp437) != 0) glyphs.SetVga(cp437);
  }
  return glyphs;
}

CellGlyphs CellGlyphs::WithWholeFont(const CellGlyphs& canvas_glyphs, const ConsoleFont& font) {
  CellGlyphs glyphs = canvas_glyphs;
  const bool vga_height = glyphs.height_ == 8 || glyphs.height_ == 16;
  for (int code = 0; code < 256; ++code) {
    const auto cp437 = static_cast<std::uint8_t>(code);
    if (glyphs.held_[cp437]) continue;
    const std::optional<std::size_t> glyph = font.GlyphOf(console::Cp437ToUnicode(cp437));
    if (glyph) {
      for (int y = 0; y < glyphs.height_; ++y) glyphs.Set(cp437, y, GlyphRow(font, *glyph, y));
    } else if (vga_height) {
      glyphs.SetVga(cp437);
    }
  }
  return glyphs;
}

void CellGlyphs::SetVga(std::uint8_t code) {
  const std::span<const std::uint8_t> rows = VgaGlyphRows(code, height_);
  for (int y = 0; y < height_; ++y) Set(code, y, rows[static_cast<std::size_t>(y)]);
}

CellGlyphs FindCellGlyphs(const std::string& directory, int height) {
  const std::vector<std::filesystem::path> candidates = CandidateFonts(directory, height);
  std::string last_failure;
  for (const std::filesystem::path& path : candidates) {
    try {
      const ConsoleFont font = LoadConsoleFont(path.string());
      if (font.Height() != height) continue;
      return CellGlyphs::FromFont(font, path.string());
    } catch (const FontError& failure) {
      last_failure = failure.what();
    }
  }
  std::string message =
      "no VGA console font of 8 x " + std::to_string(height) + " pixels in " + directory;
  if (directory == kConsoleFontDirectory) message += " (install the package console-setup-linux)";
  if (!last_failure.empty()) message += "; " + last_failure;
  throw FontError(message);
}

std::uint16_t CellRow(const CellGlyphs& glyphs, std::uint8_t code, int y, int width) {
  const unsigned bits = glyphs.Row(code, y);
  if (width != kNineDotCellWidth) return static_cast<std::uint16_t>(bits);
  const bool line_glyph = code >= 0xC0 && code <= 0xDF;
  return static_cast<std::uint16_t>(bits << 1U | (line_glyph ? bits & 1U : 0U));
}

}  // namespace converter

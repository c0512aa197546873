// Small console fonts built in the tests, in both PSF versions, so that the font reading and the
// choice of glyphs can be tried on fonts with exactly the faults that matter.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "picture/cell.h"

namespace converter_test {

struct TestGlyph {
  std::vector<std::uint8_t> rows;    // one byte per row (8 pixels wide)
  std::vector<char32_t> characters;  // what the table lists for it
  std::vector<char32_t> sequence;    // a combining sequence listed after them (0xFE ...)
};

inline void AppendLittle(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A version 2 font of 8-pixel-wide glyphs with a Unicode table.
inline std::string Psf2(const std::vector<TestGlyph>& glyphs, int height) {
  std::string out = "\x72\xB5\x4A\x86";
  AppendLittle(out, 0, 4);
  AppendLittle(out, 32, 4);
  AppendLittle(out, 1, 4);
  AppendLittle(out, static_cast<std::uint32_t>(glyphs.size()), 4);
  AppendLittle(out, static_cast<std::uint32_t>(height), 4);
  AppendLittle(out, static_cast<std::uint32_t>(height), 4);
  AppendLittle(out, 8, 4);
  for (const TestGlyph& glyph : glyphs) {
    for (int y = 0; y < height; ++y) {
      const auto at = static_cast<std::size_t>(y);
      out += static_cast<char>(at < glyph.rows.size() ? glyph.rows[at] : 0);
    }
  }
  for (const TestGlyph& glyph : glyphs) {
    for (const char32_t ch : glyph.characters) console::AppendUtf8(out, ch);
    if (!glyph.sequence.empty()) {
      out += '\xFE';
      for (const char32_t ch : glyph.sequence) console::AppendUtf8(out, ch);
    }
    out += '\xFF';
  }
  return out;
}

// A version 1 font (256 or 512 glyphs; the rest blank and unlisted) with a Unicode table.
inline std::string Psf1(const std::vector<TestGlyph>& glyphs, int height, bool five_twelve) {
  const std::size_t count = five_twelve ? 512 : 256;
  std::string out = "\x36\x04";
  out += static_cast<char>((five_twelve ? 0x01 : 0x00) | 0x02 | 0x04);
  out += static_cast<char>(height);
  for (std::size_t index = 0; index < count; ++index) {
    for (int y = 0; y < height; ++y) {
      const auto at = static_cast<std::size_t>(y);
      const bool known = index < glyphs.size() && at < glyphs[index].rows.size();
      out += static_cast<char>(known ? glyphs[index].rows[at] : 0);
    }
  }
  for (std::size_t index = 0; index < count; ++index) {
    if (index < glyphs.size()) {
      for (const char32_t ch : glyphs[index].characters) AppendLittle(out, ch, 2);
      if (!glyphs[index].sequence.empty()) {
        AppendLittle(out, 0xFFFE, 2);
        for (const char32_t ch : glyphs[index].sequence) AppendLittle(out, ch, 2);
      }
    }
    AppendLittle(out, 0xFFFF, 2);
  }
  return out;
}

// The blank and the twelve pattern glyphs, glyph k's rows all holding k, each listed for its
// own character only: a font that serves every picture.
inline std::vector<TestGlyph> PatternGlyphs(int height) {
  std::vector<TestGlyph> glyphs;
  glyphs.push_back({std::vector<std::uint8_t>(static_cast<std::size_t>(height), 0), {U' '}, {}});
  for (std::size_t pattern = 1; pattern < picture::PatternTable.size(); ++pattern) {
    glyphs.push_back({std::vector<std::uint8_t>(static_cast<std::size_t>(height),
                                                static_cast<std::uint8_t>(pattern)),
                      {console::Cp437ToUnicode(picture::PatternTable[pattern])},
                      {}});
  }
  return glyphs;
}

// Writes a file gzip-compressed, as the font package ships its fonts.
inline bool WriteGzip(const std::filesystem::path& path, const std::string& bytes) {
  gzFile file = gzopen(path.c_str(), "wb9");
  if (file == nullptr) return false;
  const int put = gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size()));
  return gzclose(file) == Z_OK && put == static_cast<int>(bytes.size());
}

}  // namespace converter_test

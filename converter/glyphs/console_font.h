// Console fonts in the PSF format, versions 1 and 2, plain or gzip-compressed: the glyph
// bitmaps and the table of the Unicode characters that each glyph shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace converter {

// A font that cannot be read or is not a PSF font; the message names the file.
class FontError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ConsoleFont {
 public:
  int Width() const { return width_; }
  int Height() const { return height_; }
  std::size_t GlyphCount() const { return characters_.size(); }

  // The first glyph whose table entry lists the character, if any.
  std::optional<std::size_t> GlyphOf(char32_t ch) const;
  // The characters that the table lists for a glyph.
  const std::vector<char32_t>& CharactersOf(std::size_t glyph) const;
  // Whether pixel (x, y) of a glyph is set, counted from its top left corner.
  bool Lit(std::size_t glyph, int x, int y) const;

  // Parses a whole font file (already uncompressed); `name` is for messages.
  static ConsoleFont Parse(std::string_view bytes, std::string_view name);

 private:
  void ParsePsf1(std::string_view bytes, std::string_view name);
  void ParsePsf2(std::string_view bytes, std::string_view name);
  void AddCharacter(std::size_t glyph, char32_t ch);

  int width_ = 0;
  int height_ = 0;
  std::size_t bytes_per_row_ = 0;
  std::vector<std::uint8_t> bitmaps_;
  std::vector<std::vector<char32_t>> characters_;
  std::unordered_map<char32_t, std::size_t> glyph_of_;
};

// Reads a font file, gzip-compressed or not; throws FontError.
ConsoleFont LoadConsoleFont(const std::string& path);

}  // namespace converter

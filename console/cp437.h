// Code page 437 and Unicode: the glyph of every byte, and the byte of a Unicode character.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace console {

// The Unicode character shown for a code page 437 byte, with the graphic forms of 1 to 31 and
// 127; 0 and 255 show as blanks.
char32_t Cp437ToUnicode(std::uint8_t code);

// The same character as UTF-8 bytes, from a table made at compile time, for code that copies
// glyphs by the word: at most three bytes and their count, four bytes in all.
struct Utf8Glyph {
  std::array<char, 3> bytes{};
  std::uint8_t size = 0;
};
extern const std::array<Utf8Glyph, 256> kCp437Utf8;

// The code page 437 byte of a Unicode character, if it has one. Characters below 128 map to
// themselves; the graphic forms of 1 to 31 and 127 map to those codes.
std::optional<std::uint8_t> UnicodeToCp437(char32_t ch);

// Appends the UTF-8 form of a Unicode character.
void AppendUtf8(std::string& out, char32_t ch);

// UTF-8 text to code page 437; characters without a code page 437 form, and malformed bytes,
// are dropped, or replaced by `replacement` when one is given.
std::string Utf8ToCp437(std::string_view utf8, std::optional<char> replacement = std::nullopt);

// Decodes one UTF-8 character from the front of `bytes`. Returns the number of bytes it takes
// (0 when more bytes are needed to finish it); `ch` is U+FFFD for a malformed sequence, which
// then takes one byte.
std::size_t DecodeUtf8(std::string_view bytes, char32_t& ch);

}  // namespace console

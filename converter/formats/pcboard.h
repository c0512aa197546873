// PCBoard text: code page 437 text whose colours are @X codes, "@X" and two hexadecimal digits
// (the background and the foreground of a PC attribute, the background's bright bit blink or,
// with SAUCE's iCE flag, a bright background); @CLS@ clears the screen, @POS:N@ moves to column
// N, @PAUSE@ shows nothing. ANSI sequences in it are played as in ANSI art.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "converter/formats/ansi_import.h"
#include "converter/formats/requests.h"

namespace converter {

// The cells of PCBoard text.
ArtRead PcBoardArt(std::span<const std::uint8_t> file);
std::vector<std::uint8_t> ReadPcBoard(const ReadRequest& request);
// Text with an @X code among its first bytes and no escape sequence before it.
bool RecognisesPcBoard(std::span<const std::uint8_t> bytes);

// The text with its @ codes as the ANSI sequences that do the same.
std::string AnsiOfPcBoard(std::string_view text);

}  // namespace converter

// The control sequences of the terminal that both the renderer and the terminal device send.
#pragma once

#include <string_view>

namespace console {

// The introducer of every control sequence.
inline constexpr std::string_view kCsi = "\x1b[";
// Back to the terminal's own colours, no blink.
inline constexpr std::string_view kResetAttributes = "\x1b[0m";
// The whole screen erased in the current colours; the cursor stays.
inline constexpr std::string_view kEraseScreen = "\x1b[2J";
// The screen erased from the cursor to its end in the current colours.
inline constexpr std::string_view kEraseBelow = "\x1b[J";
inline constexpr std::string_view kCursorHome = "\x1b[H";
// The cursor's row erased from the cursor to its end.
inline constexpr std::string_view kEraseToRowEnd = "\x1b[K";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
inline constexpr std::string_view kHideCursor = "\x1b[?25l";

}  // namespace console

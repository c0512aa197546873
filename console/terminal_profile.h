// What the terminal is and can do, decided once when it is opened: its colours, whether it
// erases in the pen's colour, and the strings that enter and leave its modes. The renderer and
// the terminal device read it; a new terminal quirk is a change here.
//
// Terminals known by their quirks:
// - GNU screen (STY set): passes COLORTERM on from the terminal outside but cannot show 24-bit
//   colour, and as shipped erases in its own colours, not the pen's;
// - tmux (TERM screen* or tmux*, no STY): nothing of its own; it erases in the pen's colour and
//   shows what TERM and COLORTERM announce, as the emulators do;
// - the Linux console: no alternate screen (leaving it shows the blanked screen), and no
//   any-motion mouse mode, so press-and-release tracking is asked for first.
// Input needs no profile: the decoder takes every form any of them sends (the Linux console's
// function keys, the SGR and the legacy mouse forms).
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

// How colours are sent: exact 24-bit values, the nearest of the 256-colour palette, or the 16
// ANSI colours.
enum class ColourMode : std::uint8_t { kTrueColour, kPalette256, kAnsi16 };

struct TerminalProfile {
  ColourMode colours = ColourMode::kAnsi16;
  // Whether the terminal erases in the pen's background colour; where it erases in its own
  // colours, blanks are written as spaces.
  bool erases_in_colour = true;
  // The alternate screen, entered at the start and left at the end.
  std::string_view enter_alternate_screen = "\x1b[?1049h";
  std::string_view leave_alternate_screen = "\x1b[?1049l";
  // Any-motion tracking with SGR coordinates. Press-and-release tracking (1000) comes first for
  // terminals that ignore 1003, the Linux console among them; those that know both take the
  // later one. The modes are left in reverse order.
  std::string_view mouse_on = "\x1b[?1000h\x1b[?1003h\x1b[?1006h";
  std::string_view mouse_off = "\x1b[?1006l\x1b[?1003l\x1b[?1000l";
};

// The colour mode that the environment's TERM and COLORTERM values announce (null: unset).
// Inside GNU screen (`screen_session`, its STY, set and TERM screen*), which passes COLORTERM on
// from the terminal outside but cannot show 24-bit colour, COLORTERM does not count.
ColourMode ColourModeFor(const char* term, const char* colorterm,
                         const char* screen_session = nullptr);

// Whether a terminal erases in the pen's background colour, as the emulators, tmux and the Linux
// console do. GNU screen as shipped erases in its own colours: inside it (`screen_session`, its
// STY, set) the answer is no whatever TERM says, as its windows can be given any TERM; a false
// no only costs the blanks' bytes.
bool ErasesInColour(const char* screen_session);

// The profile of a terminal that TERM, COLORTERM and STY describe (null: unset).
TerminalProfile ProfileFor(const char* term, const char* colorterm, const char* screen_session);

// The profile of the terminal this process runs in, by its environment: what the programs take
// on their terminal, and the converter for coloured text on standard output.
TerminalProfile ProfileOfEnvironment();

}  // namespace console

// What the terminal is and can do, decided once when it is opened: its colours, whether it
// erases in the pen's colour, and the strings that enter and leave its modes. The renderer and
// the terminal device read it; a new terminal quirk is a change here.
//
// Terminals known by their quirks:
// - GNU screen (STY set, or TERM screen* where no TMUX says it is tmux): passes COLORTERM on
//   from the terminal outside but cannot show 24-bit colour, and as shipped erases in its own
//   colours, not the pen's. A screen window reached without its STY (`su -`, or `ssh` from it)
//   still has TERM screen*;
// - tmux (TMUX set, or TERM tmux*): nothing of its own; it erases in the pen's colour and shows
//   what TERM and COLORTERM announce, as the emulators do;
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

// The environment's variables that describe the terminal (null: unset).
struct TerminalEnvironment {
  const char* term = nullptr;            // TERM
  const char* colorterm = nullptr;       // COLORTERM
  const char* screen_session = nullptr;  // STY, which GNU screen sets in its windows
  const char* tmux = nullptr;            // TMUX, which tmux sets in its panes
};

// Whether the terminal is GNU screen: STY set or TERM screen*, unless TMUX or a TERM tmux* says
// it is tmux (which also takes TERM screen by default). A false yes only costs the blanks' bytes
// and 24-bit colour.
bool InsideGnuScreen(const TerminalEnvironment& environment);

// The colour mode that TERM and COLORTERM announce. Inside GNU screen with TERM screen*, which
// passes COLORTERM on from the terminal outside but cannot show 24-bit colour, COLORTERM does not
// count.
ColourMode ColourModeFor(const TerminalEnvironment& environment);

// Whether a terminal erases in the pen's background colour, as the emulators, tmux and the Linux
// console do; GNU screen as shipped erases in its own colours, whatever TERM its window has.
bool ErasesInColour(const TerminalEnvironment& environment);

// The profile of a terminal that the environment describes.
TerminalProfile ProfileFor(const TerminalEnvironment& environment);

// The profile of the terminal this process runs in, by its environment: what the programs take
// on their terminal, and the converter for coloured text on standard output.
TerminalProfile ProfileOfEnvironment();

}  // namespace console

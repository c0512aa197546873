// The terminal profile: what TERM, COLORTERM, STY and TMUX say about the terminal, and the
// renderer that reads it.
#include "console/terminal_profile.h"

#include <gtest/gtest.h>

#include <string>

#include "console/model.h"
#include "console/renderer.h"

namespace {

using console::ColourMode;

TEST(TerminalProfile, ColourModeFromTheEnvironment) {
  struct EnvCase {
    const char* term;
    const char* colorterm;
    ColourMode mode;
  };
  const EnvCase cases[] = {
      {"xterm-256color", "truecolor", ColourMode::kTrueColour},
      {"xterm", "24bit", ColourMode::kTrueColour},
      {"xterm-256color", nullptr, ColourMode::kPalette256},
      {"screen-256color", "", ColourMode::kPalette256},
      {"tmux-256color", "truecolor", ColourMode::kTrueColour},
      {"linux", nullptr, ColourMode::kAnsi16},
      {nullptr, nullptr, ColourMode::kAnsi16},
  };
  for (const EnvCase& c : cases) {
    EXPECT_EQ(console::ColourModeFor({c.term, c.colorterm}), c.mode)
        << (c.term ? c.term : "(null)") << " / " << (c.colorterm ? c.colorterm : "(null)");
  }
}

// GNU screen passes COLORTERM on from the terminal outside but cannot show 24-bit colour; tmux,
// known by its TMUX or a TERM of its own, keeps it. A window of GNU screen reached without its
// STY (`su -`, `ssh`) still says screen in its TERM.
TEST(TerminalProfile, ColourModeInsideGnuScreenIgnoresColorterm) {
  struct ScreenCase {
    const char* term;
    const char* sty;
    const char* tmux;
    ColourMode mode;
  };
  const char* const kSty = "4242.pts-0.rechner";
  const char* const kTmux = "/tmp/tmux-0/default,1234,0";
  const ScreenCase cases[] = {
      {"screen", kSty, nullptr, ColourMode::kAnsi16},
      {"screen-256color", kSty, nullptr, ColourMode::kPalette256},
      {"screen.xterm-256color", kSty, nullptr, ColourMode::kPalette256},
      {"screen-256color", nullptr, nullptr, ColourMode::kPalette256},
      {"screen-256color", "", "", ColourMode::kPalette256},
      {"screen-256color", nullptr, kTmux, ColourMode::kTrueColour},
      {"screen-256color", kSty, kTmux, ColourMode::kTrueColour},
      {"tmux-256color", nullptr, nullptr, ColourMode::kTrueColour},
      {"xterm-256color", kSty, nullptr, ColourMode::kTrueColour},
  };
  for (const ScreenCase& c : cases) {
    EXPECT_EQ(console::ColourModeFor({c.term, "truecolor", c.sty, c.tmux}), c.mode)
        << c.term << " / " << (c.sty ? c.sty : "(null)") << " / " << (c.tmux ? c.tmux : "(null)");
  }
}

// ErasesInColour is off inside GNU screen, whatever TERM its window has, and where TERM names
// screen without a TMUX that says it is tmux.
TEST(TerminalProfile, ErasesInColourOutsideGnuScreen) {
  struct EraseCase {
    const char* term;
    const char* sty;
    const char* tmux;
    bool erases;
  };
  const EraseCase cases[] = {
      {"xterm-256color", nullptr, nullptr, true},
      {"xterm-256color", "", nullptr, true},
      {"xterm-256color", "1234.pts-0.host", nullptr, false},
      {"screen", nullptr, nullptr, false},
      {"screen.xterm-256color", nullptr, nullptr, false},
      {"screen", nullptr, "/tmp/tmux-0/default,1234,0", true},
      {"tmux-256color", nullptr, nullptr, true},
      {"tmux-256color", "1234.pts-0.host", nullptr, true},
      {nullptr, nullptr, nullptr, true},
  };
  for (const EraseCase& c : cases) {
    EXPECT_EQ(console::ErasesInColour({c.term, nullptr, c.sty, c.tmux}), c.erases)
        << (c.term ? c.term : "(null)") << " / " << (c.sty ? c.sty : "(null)") << " / "
        << (c.tmux ? c.tmux : "(null)");
  }
}

// The profile joins both answers, and a renderer made from it sends colours in its mode and,
// inside GNU screen, writes the blanks after an erase in the terminal's own colours.
TEST(TerminalProfile, RendererTakesTheProfilesColoursAndErase) {
  const console::TerminalProfile screen =
      console::ProfileFor({"screen-256color", "truecolor", "4242.pts-0.rechner"});
  EXPECT_EQ(screen.colours, ColourMode::kPalette256);
  EXPECT_FALSE(screen.erases_in_colour);
  const console::TerminalProfile xterm = console::ProfileFor({"xterm", "truecolor"});
  EXPECT_EQ(xterm.colours, ColourMode::kTrueColour);
  EXPECT_TRUE(xterm.erases_in_colour);

  const console::Model model(25);
  console::Renderer in_screen(screen, 80, 25);
  EXPECT_EQ(in_screen.Mode(), ColourMode::kPalette256);
  const std::string first = in_screen.Frame(model);
  EXPECT_EQ(first.rfind("\x1b[0m\x1b[2J\x1b[H\x1b[38;5;248;48;5;16m" + std::string(80, ' '), 0), 0u)
      << first;
  console::Renderer outside(xterm, 80, 25);
  EXPECT_EQ(outside.Frame(model), "\x1b[0;38;2;170;170;170;48;2;0;0;0m\x1b[2J\x1b[H\x1b[?25h");
}

}  // namespace

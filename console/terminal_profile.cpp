// The terminal profile: what the environment says about the terminal, in one place.
#include "console/terminal_profile.h"

#include <cstdlib>

namespace console {

ColourMode ColourModeFor(const char* term, const char* colorterm, const char* screen_session) {
  const std::string_view term_name = term != nullptr ? term : "";
  const bool in_screen =
      screen_session != nullptr && *screen_session != '\0' && term_name.starts_with("screen");
  const std::string_view colour_term = colorterm != nullptr && !in_screen ? colorterm : "";
  if (colour_term.find("truecolor") != std::string_view::npos ||
      colour_term.find("24bit") != std::string_view::npos) {
    return ColourMode::kTrueColour;
  }
  if (term_name.find("256color") != std::string_view::npos) return ColourMode::kPalette256;
  return ColourMode::kAnsi16;
}

bool ErasesInColour(const char* screen_session) {
  return screen_session == nullptr || *screen_session == '\0';
}

TerminalProfile ProfileFor(const char* term, const char* colorterm, const char* screen_session) {
  TerminalProfile profile;
  profile.colours = ColourModeFor(term, colorterm, screen_session);
  profile.erases_in_colour = ErasesInColour(screen_session);
  return profile;
}

TerminalProfile ProfileOfEnvironment() {
  return ProfileFor(std::getenv("TERM"), std::getenv("COLORTERM"), std::getenv("STY"));
}

}  // namespace console

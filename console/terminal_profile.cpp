// The terminal profile: what the environment says about the terminal, in one place.
#include "console/terminal_profile.h"

#include <cstdlib>

namespace console {
namespace {

bool IsSet(const char* value) {
  return value != nullptr && *value != '\0';
}

std::string_view TermName(const TerminalEnvironment& environment) {
  return environment.term != nullptr ? environment.term : "";
}

}  // namespace

bool InsideGnuScreen(const TerminalEnvironment& environment) {
  const std::string_view term = TermName(environment);
  if (IsSet(environment.tmux) || term.starts_with("tmux")) return false;
  return IsSet(environment.screen_session) || term.starts_with("screen");
}

ColourMode ColourModeFor(const TerminalEnvironment& environment) {
  const std::string_view term = TermName(environment);
  const bool colorterm_passed_on = InsideGnuScreen(environment) && term.starts_with("screen");
  const std::string_view colour_term =
      environment.colorterm != nullptr && !colorterm_passed_on ? environment.colorterm : "";
  if (colour_term.find("truecolor") != std::string_view::npos ||
      colour_term.find("24bit") != std::string_view::npos) {
    return ColourMode::kTrueColour;
  }
  if (term.find("256color") != std::string_view::npos) return ColourMode::kPalette256;
  return ColourMode::kAnsi16;
}

bool ErasesInColour(const TerminalEnvironment& environment) {
  return !InsideGnuScreen(environment);
}

TerminalProfile ProfileFor(const TerminalEnvironment& environment) {
  TerminalProfile profile;
  profile.colours = ColourModeFor(environment);
  profile.erases_in_colour = ErasesInColour(environment);
  return profile;
}

TerminalProfile ProfileOfEnvironment() {
  return ProfileFor(
      {std::getenv("TERM"), std::getenv("COLORTERM"), std::getenv("STY"), std::getenv("TMUX")});
}

}  // namespace console

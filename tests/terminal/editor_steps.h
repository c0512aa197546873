// Steps of the editor's pseudo-terminal tests: starting it, choosing the layout, the mouse
// fields, quitting, and the checks of how it ended.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/pty_session.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/terminal_modes.h"

namespace zkterm {

// Cells of the mouse fields.
inline constexpr int kQuitColumn = 2;
inline constexpr int kColourColumn = 11;
inline constexpr int kPatternColumn = 37;
inline constexpr int kLoadColumn = 12;
inline constexpr int kSaveColumn = 33;

inline SessionOptions EditorOptions(const zktest::TemporaryDirectory& dir, int columns = 80,
                                    int rows = 25) {
  return TerminalOptions(ZK_EDITOR_BINARY, dir.path(), columns, rows);
}

// Answers the layout question ('1' or '2') once it is asked; true when the editor screen shows.
inline bool ChooseLayout(Session& s, char answer) {
  if (!s.WaitForText(0, "Ihre Wahl:")) return false;
  s.Send(std::string(1, answer));
  return s.WaitForText(1, "[Q]uit");
}

// Moves there first, as a terminal with any-motion tracking reports it, then clicks.
inline void MoveAndClick(Session& s, int column, int row) {
  s.MouseMove(column, row);
  s.Click(column, row);
}

inline bool Quit(Session& s) {
  MoveAndClick(s, kQuitColumn, 1);
  const auto status = s.WaitExit();
  return status && status->exited && status->code == 0;
}

// Waits for the end and checks that the shell gets its terminal back as it was.
inline void ExpectRestored(Session& s) {
  EXPECT_FALSE(s.Screen().AltScreen()) << "alternate screen not left";
  EXPECT_TRUE(s.Screen().CursorVisible()) << "cursor left hidden";
  EXPECT_EQ(s.Screen().MouseMode(), 0) << "mouse reporting left on";
  ASSERT_TRUE(s.Report().has_value());
  EXPECT_TRUE(zktest::SameModes(s.Report()->before, s.Report()->after)) << "termios changed";
}

inline bool EndedBy(const ExitStatus& status, int signal) {
  return (status.signalled && status.signal == signal) ||
         (status.exited && status.code == 128 + signal);
}

}  // namespace zkterm

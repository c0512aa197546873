// The program-wide console on the scripted device: keys, line input, mouse readings and waits.
#include "console/console.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/testing/screen_text.h"
#include "console/testing/scripted_device.h"
#include "tests/console/printers.h"
#include "tests/support/scoped_attach.h"

namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  static std::string Text(int column, int row, int length) {
    return console::RowText(console::Screen(), row)
        .substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(length));
  }
  static void ExpectCursor(int column, int row) {
    EXPECT_EQ(console::Screen().CursorColumn(), column);
    EXPECT_EQ(console::Screen().CursorRow(), row);
  }
  // The message of the ScriptExhausted that `action` ends with ("" when it ends otherwise).
  template <typename Action>
  static std::string ExhaustedBy(Action action) {
    try {
      action();
    } catch (const console::ScriptExhausted& exhausted) {
      return exhausted.what();
    }
    return "";
  }

  console::ScriptedDevice device_;
  zktest::ScopedAttach attached_{device_};
};

// ---- Attach and plain operations --------------------------------------------------------------

TEST_F(ConsoleTest, AttachResetsTheConsole) {
  console::WriteText("abc");
  console::SetTextColour(12);
  console::MouseShow();
  device_.Keys("x");
  console::ReadKey();
  device_.Keys("y");
  console::KeyAvailable();

  console::ScriptedDevice other;
  console::Attach(&other, 50);
  const int presents = device_.Presents();
  console::Present();
  EXPECT_EQ(other.Presents(), 1);  // the console draws on the device attached last
  EXPECT_EQ(device_.Presents(), presents);
  const console::Model& screen = console::Screen();
  EXPECT_EQ(screen.Rows(), 50);
  EXPECT_EQ(console::RowText(screen, 1), std::string(80, ' '));
  EXPECT_EQ(screen.Attribute(), 0x07);
  EXPECT_FALSE(screen.MouseShown());
  EXPECT_FALSE(screen.HasKey());
  ExpectCursor(1, 1);
}

TEST_F(ConsoleTest, OperationsReachTheModel) {
  console::SetTextMode(console::kMode50);
  EXPECT_EQ(console::Screen().Rows(), 50);
  console::SetWindow(10, 40, 30, 50);
  console::MoveCursor(2, 3);
  ExpectCursor(11, 42);
  console::SetTextColour(0x1E);
  console::WriteText("ab");
  console::WriteChar('c');
  console::WriteInt(-5, 4);
  EXPECT_EQ(Text(11, 42, 8), "abc  -5 ");
  EXPECT_EQ(console::Screen().At(11, 42).attr, 0x8E);
  console::WriteLineEnd();
  ExpectCursor(10, 43);
  console::MoveCursor(1, 1);
  console::ClearToLineEnd();
  EXPECT_EQ(Text(10, 40, 21), std::string(21, ' '));
  console::ClearWindow();
  EXPECT_EQ(Text(11, 42, 8), std::string(8, ' '));
}

TEST_F(ConsoleTest, FromUtf8GivesCodePage437) {
  EXPECT_EQ(console::FromUtf8("Größe: ä Ä é ░ █"), std::string("Gr\x94\xE1"
                                                               "e: \x84 \x8E \x82 \xB0 \xDB"));
  EXPECT_EQ(console::FromUtf8("€x"), "x");  // no code page 437 form: dropped
}

TEST_F(ConsoleTest, PresentReachesTheDevice) {
  console::Present();
  console::Present();
  EXPECT_EQ(device_.Presents(), 2);
}

// ---- Keys -------------------------------------------------------------------------------------

TEST_F(ConsoleTest, ReadKeyGivesZeroThenTheScanCode) {
  device_.Keys("ab").ExtendedKey(72).Text("ä");
  const std::vector<std::uint8_t> expected = {'a', 'b', 0, 72, 132};
  std::vector<std::uint8_t> got;
  for (std::size_t i = 0; i < expected.size(); ++i) got.push_back(console::ReadKey());
  EXPECT_EQ(got, expected);
  EXPECT_EQ(device_.Waits(), 3);  // one wait per step; keys of one step arrive together
  EXPECT_NE(ExhaustedBy([] { console::ReadKey(); }).find("key"), std::string::npos);
}

TEST_F(ConsoleTest, ReadKeyDoesNotEcho) {
  device_.Keys("q");
  console::ReadKey();
  EXPECT_EQ(console::RowText(console::Screen(), 1), std::string(80, ' '));
  ExpectCursor(1, 1);
}

TEST_F(ConsoleTest, KeyAvailableTakesNothing) {
  device_.Keys("x");
  EXPECT_TRUE(console::KeyAvailable());  // input waiting at the device
  EXPECT_TRUE(console::KeyAvailable());
  EXPECT_EQ(device_.StepsLeft(), 1u);
  EXPECT_FALSE(console::Screen().HasKey());
  EXPECT_EQ(console::ReadKey(), 'x');

  device_.Keys("yz");
  EXPECT_EQ(console::ReadKey(), 'y');
  EXPECT_TRUE(console::KeyAvailable());  // a key in the buffer
  EXPECT_EQ(console::ReadKey(), 'z');
}

TEST_F(ConsoleTest, KeyAvailableSeesTheScanCodeHalf) {
  device_.ExtendedKey(59);
  EXPECT_EQ(console::ReadKey(), 0);
  EXPECT_TRUE(console::KeyAvailable());
  EXPECT_EQ(console::ReadKey(), 59);
}

TEST_F(ConsoleTest, KeyAvailableBlocksAfterARunOfNegativeAnswers) {
  device_.MoveTo(5, 5).Keys("k");
  int answers = 0;
  while (!console::KeyAvailable()) ++answers;
  EXPECT_EQ(answers, console::kKeyIdleChecks - 1);
  EXPECT_EQ(device_.UnreadWaits(), 1);
  // The device is asked at the start of the run and after the wait, not at every answer.
  EXPECT_EQ(device_.PendingChecks(), 2);
  EXPECT_EQ(device_.StepsLeft(), 1u);  // the key stays unread
  EXPECT_EQ(console::ReadKey(), 'k');
}

TEST_F(ConsoleTest, KeyLoopWithAnEmptyScriptEndsWithScriptExhausted) {
  int answers = 0;
  const std::string message = ExhaustedBy([&] {
    while (!console::KeyAvailable()) ++answers;
  });
  EXPECT_EQ(answers, console::kKeyIdleChecks - 1);
  EXPECT_NE(message.find("without reading"), std::string::npos) << message;
}

// ---- Line input -------------------------------------------------------------------------------

struct LineCase {
  const char* name;
  std::vector<std::string> steps;  // key steps; "\x01" followed by a letter is an extended key
  std::size_t limit;
  std::string result;
  std::string shown;  // row 1 from column 1
  int cursor_row;     // after the line end
  friend void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }
};

class ReadLineTest : public ConsoleTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ReadLineTest, EditsEchoesAndReturns) {
  const LineCase& c = GetParam();
  for (const std::string& step : c.steps) {
    if (step.size() == 2 && step[0] == '\x01') {
      device_.ExtendedKey(static_cast<std::uint8_t>(step[1]));
    } else {
      device_.Keys(step);
    }
  }
  EXPECT_EQ(console::ReadLine(c.limit), c.result);
  EXPECT_EQ(Text(1, 1, static_cast<int>(c.shown.size()) + 1), c.shown + " ");
  ExpectCursor(1, c.cursor_row);
  EXPECT_EQ(device_.StepsLeft(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadLineTest,
    ::testing::Values(
        LineCase{"plain", {"abc\r"}, 255, "abc", "abc", 2},
        LineCase{"empty", {"\r"}, 255, "", "", 2},
        LineCase{"limit", {"abcdefghij\r"}, 8, "abcdefgh", "abcdefghij", 2},
        LineCase{"limit zero", {"abc\r"}, 0, "", "abc", 2},
        LineCase{"keys one by one", {"a", "b", "\r"}, 255, "ab", "ab", 2},
        LineCase{"backspace", {"ab\bc\r"}, 255, "ac", "ac", 2},
        LineCase{"backspace on an empty line", {"\b\bab\r"}, 255, "ab", "ab", 2},
        LineCase{"esc", {"abc\x1b", "de\r"}, 255, "de", "de", 2},
        LineCase{"esc then backspace", {"abc\x1b\b\r"}, 255, "", "", 2},
        LineCase{"control keys ignored",
                 {"a\x01\x09\x07\x0a\x1f"
                  "b\r"},
                 255,
                 "ab",
                 "ab",
                 2},
        LineCase{"extended keys ignored, both halves",
                 {"a", "\x01H", "\x01K", "b\r"},
                 255,
                 "ab",
                 "ab",
                 2},
        LineCase{"high codes taken",
                 {"\x84\xE1\xFF\x7F\r"},
                 255,
                 "\x84\xE1\xFF\x7F",
                 "\x84\xE1\xFF\x7F",
                 2},
        LineCase{"limit keeps edits", {"abcdefgh\b\bXY", "Z\r"}, 4, "abcd", "abcdefXYZ", 2}),
    [](const ::testing::TestParamInfo<LineCase>& param) {
      std::string name;
      for (const char ch : std::string(param.param.name)) {
        name += std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '_';
      }
      return name;
    });

TEST_F(ConsoleTest, ReadLineTakesAtMost126Characters) {
  std::string typed;
  for (int i = 0; i < 130; ++i) typed += static_cast<char>('A' + i % 26);
  device_.Keys(typed + "\r");
  const std::string line = console::ReadLine(255);
  EXPECT_EQ(line, typed.substr(0, 126));
  EXPECT_EQ(console::RowText(console::Screen(), 1), typed.substr(0, 80));
  EXPECT_EQ(Text(1, 2, 47), typed.substr(80, 46) + " ");  // the rest was not echoed
  ExpectCursor(1, 3);
}

TEST_F(ConsoleTest, ReadLineTakesCharactersAgainAfterBackspaceAtTheCap) {
  const std::string typed(126, 'x');
  device_.Keys(typed + "yy\bZW\r");
  const std::string line = console::ReadLine(255);
  EXPECT_EQ(line, std::string(125, 'x') + "Z");
  EXPECT_EQ(Text(44, 2, 4), "xxZ ");
}

TEST_F(ConsoleTest, ReadLineBackspaceAcrossAWrap) {
  console::SetWindow(10, 5, 14, 6);  // five columns, two rows
  device_.Keys("abcdef\b\b");
  EXPECT_NE(ExhaustedBy([] { console::ReadLine(255); }), "");
  EXPECT_EQ(Text(10, 5, 5), "abcd ");
  EXPECT_EQ(Text(10, 6, 5), "     ");
  ExpectCursor(14, 5);
}

TEST_F(ConsoleTest, ReadLineEditsAcrossAWrapThenFinishes) {
  console::SetWindow(10, 5, 14, 7);
  device_.Keys("abcdef\b\bXY\r");
  EXPECT_EQ(console::ReadLine(255), "abcdXY");
  EXPECT_EQ(Text(10, 5, 5), "abcdX");
  EXPECT_EQ(Text(10, 6, 5), "Y    ");
  ExpectCursor(10, 7);
}

TEST_F(ConsoleTest, ReadLineInAOneRowWindow) {
  struct Case {
    const char* typed;
    std::size_t limit;
    std::string result;
  };
  const Case cases[] = {
      {"abc\r", 8, "abc"},
      {"ABCDEFGHIJKLMNO\r", 8, "ABCDEFGH"},  // wraps at column 75 into a blanked field
      {"ABCDEFGHIJKLMNO\x1b"
       "ab\r",
       8, "ab"},  // Esc at the field's start erases nothing more
      {"ABCDEFGHIJKLMN\b\b\r", 8, "ABCDEFGH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    console::Attach(&device_, 25);
    console::WriteText(std::string(80 * 25 - 1, 'X'));
    console::SetWindow(63, 25, 75, 25);
    console::ClearToLineEnd();
    device_.Keys(c.typed);
    EXPECT_EQ(console::ReadLine(c.limit), c.result);
    EXPECT_EQ(Text(61, 25, 17), "XX             XX");  // Enter scrolled the field blank
    ExpectCursor(63, 25);
    EXPECT_EQ(Text(1, 24, 80), std::string(80, 'X'));
  }
}

TEST_F(ConsoleTest, ReadLineShowsTheWrappedRestBeforeEnter) {
  console::SetWindow(63, 25, 75, 25);
  device_.Keys("ABCDEFGHIJKLMNO");
  EXPECT_NE(ExhaustedBy([] { console::ReadLine(8); }), "");
  EXPECT_EQ(Text(63, 25, 13), "NO           ");
  ExpectCursor(65, 25);
}

TEST_F(ConsoleTest, ReadLineEchoesInTheCurrentColour) {
  console::SetTextColour(14);
  device_.Keys("ab\r");
  console::ReadLine(8);
  EXPECT_EQ(console::Screen().At(1, 1), (console::Cell{'a', 0x0E}));
  EXPECT_EQ(console::Screen().At(2, 1), (console::Cell{'b', 0x0E}));
}

TEST_F(ConsoleTest, ReadLineTakesKeysTypedBeforeIt) {
  device_.Keys("ab").Keys("\rcd");
  EXPECT_EQ(console::ReadKey(), 'a');
  EXPECT_EQ(console::ReadLine(8), "b");
  EXPECT_EQ(console::ReadKey(), 'c');
}

// ---- Mouse ------------------------------------------------------------------------------------

// Polls the buttons until `done` holds (at most `limit` readings); the distinct values seen.
template <typename Done>
std::vector<std::uint8_t> PollButtons(Done done, int& readings, int limit = 10'000) {
  std::vector<std::uint8_t> seen;
  for (readings = 0; readings < limit;) {
    const std::uint8_t buttons = console::MouseButtons();
    ++readings;
    if (seen.empty() || seen.back() != buttons) seen.push_back(buttons);
    if (done(seen)) break;
  }
  return seen;
}

TEST_F(ConsoleTest, PollingLoopSeesPressAndReleaseOfOneClick) {
  device_.Click(5, 3);
  int readings = 0;
  const auto seen = PollButtons([](const auto& values) { return values.size() == 3; }, readings);
  EXPECT_EQ(seen, (std::vector<std::uint8_t>{0, 1, 0}));
  // A fresh run of readings before the wait, then the move to the cell for a run, the press for a
  // run, then the release.
  EXPECT_EQ(readings, 3 * console::kMouseSettleReads + 1);
  EXPECT_EQ(device_.Waits(), 1);
  EXPECT_EQ(console::MouseX(), 32);
  EXPECT_EQ(console::MouseY(), 16);
}

TEST_F(ConsoleTest, IdleReadingWaitsAtTheDevice) {
  device_.MoveTo(11, 4).MoveTo(12, 4);
  for (int i = 0; i < console::kMouseSettleReads; ++i) ASSERT_EQ(console::MouseX(), 0);
  EXPECT_EQ(device_.Waits(), 0);     // not idle during the first run of readings
  EXPECT_EQ(console::MouseX(), 80);  // idle: waits, and the motion applies at once
  EXPECT_EQ(device_.Waits(), 1);
  for (int i = 1; i < console::kMouseSettleReads; ++i) ASSERT_EQ(console::MouseY(), 24);
  EXPECT_EQ(device_.Waits(), 1);  // not idle while the state is fresh
  EXPECT_EQ(console::MouseX(), 88);
  EXPECT_EQ(device_.Waits(), 2);
  EXPECT_GE(device_.Presents(), 2);  // every wait renders first
}

TEST_F(ConsoleTest, ReadingThatWaitedForAKeyOnlyReadsAFreshRunAndWaitsAgain) {
  device_.Keys("k").Press(1, 1);  // at the pointer's cell: the press is one state, no move
  int readings = 0;
  const auto seen = PollButtons([](const auto& values) { return values.back() == 1; }, readings);
  EXPECT_EQ(seen, (std::vector<std::uint8_t>{0, 1}));
  EXPECT_EQ(readings, 2 * console::kMouseSettleReads + 1);
  EXPECT_EQ(device_.Waits(), 2);
  EXPECT_EQ(console::ReadKey(), 'k');  // the key waits in the buffer
}

TEST_F(ConsoleTest, StartOfALoopTurnIsReadWholeBeforeTheFirstWait) {
  device_.MoveTo(3, 2);
  const std::string message = ExhaustedBy([] {
    for (;;) {
      console::MoveCursor(1, 1);
      console::WriteInt(console::MouseX(), 3);
      console::WriteText(":");
      console::WriteInt(console::MouseY(), 3);
    }
  });
  EXPECT_NE(message, "");
  EXPECT_EQ(Text(1, 1, 8), " 16:  8 ");
}

TEST_F(ConsoleTest, MouseReadingWithAnEmptyScriptEndsWithScriptExhausted) {
  const std::string message = ExhaustedBy([] {
    for (;;) console::MouseButtons();
  });
  EXPECT_NE(message.find("mouse"), std::string::npos) << message;
  EXPECT_NE(message.find("script is empty"), std::string::npos) << message;
}

TEST_F(ConsoleTest, PositionsFollowTheScreenSize) {
  console::SetTextMode(console::kMode50);
  device_.MoveTo(80, 50).Press(80, 60).Release(200, 200, 2);
  for (int i = 0; i < console::kMouseSettleReads; ++i) console::MouseButtons();
  EXPECT_EQ(console::MouseX(), 632);
  EXPECT_EQ(console::MouseY(), 392);
  std::uint8_t buttons = 0;
  EXPECT_NE(ExhaustedBy([&] {
              for (;;) buttons = static_cast<std::uint8_t>(buttons | console::MouseButtons());
            }),
            "");
  EXPECT_EQ(buttons, 0);  // the press below the screen was no press
  EXPECT_EQ(device_.StepsLeft(), 0u);
}

TEST_F(ConsoleTest, MouseCursorFlag) {
  console::MouseReset();
  EXPECT_FALSE(console::Screen().MouseShown());
  console::MouseShow();
  EXPECT_TRUE(console::Screen().MouseShown());
  console::MouseHide();
  EXPECT_FALSE(console::Screen().MouseShown());
}

TEST_F(ConsoleTest, WithoutADeviceWaitingIsAnError) {
  console::Attach(nullptr, 25);
  console::Present();  // nothing to draw on: no effect
  EXPECT_THROW(console::ReadKey(), std::logic_error);
  console::Attach(&device_, 25);
}

}  // namespace

// A PC driver keeps only its latest state: clicks made while the program reads keys must not
// act later, when the program polls the mouse again.
TEST_F(ConsoleTest, ClicksDuringAKeyWaitAreNotReplayed) {
  device_.Click(11, 1).MoveTo(20, 5).Keys("2");
  EXPECT_EQ(console::ReadKey(), '2');
  for (int reading = 0; reading < console::kMouseSettleReads - 2; ++reading) {
    ASSERT_EQ(console::MouseButtons(), 0);
  }
  EXPECT_EQ(console::MouseX(), 19 * 8);
  EXPECT_EQ(console::MouseY(), 4 * 8);
}

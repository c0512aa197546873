// The diffing renderer: what each frame sends for a model, in bytes. The cases that are plain
// steps and frames are written as text in renderer_cases.txt.
#include "console/renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "console/model.h"
#include "console/palette256.h"

namespace {

using console::ColourMode;
using console::Model;
using console::Renderer;

// A model and a renderer on an 80 x 25 terminal whose first frame has been drawn.
struct Drawn {
  explicit Drawn(ColourMode mode = ColourMode::kAnsi16, int columns = 80, int rows = 25)
      : renderer(mode, columns, rows) {
    first = renderer.Frame(model);
  }
  Model model{25};
  Renderer renderer;
  std::string first;
};

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// True when a frame begins by erasing the screen, in the terminal's colours or in a pen set
// in full.
bool ErasesFirst(const std::string& frame) {
  const std::size_t erase = frame.find("\x1b[2J");
  return frame.rfind("\x1b[0", 0) == 0 && erase != std::string::npos && frame[erase - 1] == 'm' &&
         frame.find("\x1b[", 2) == erase;
}

// A terminal that erases in its own colours gets every cell written after the clear.
TEST(Renderer, FirstFrameWritesEveryCellWhereTheEraseIsInTheTerminalsColours) {
  Model model(25);
  Renderer renderer(ColourMode::kAnsi16, 80, 25);
  renderer.SetErasesInColour(false);
  const std::string first = renderer.Frame(model);
  EXPECT_EQ(first.rfind("\x1b[0m\x1b[2J", 0), 0u);
  // Right after the reset of the clear, the pen needs no reset of its own.
  EXPECT_TRUE(Contains(first, "\x1b[2J\x1b[H\x1b[37;40m"));
  EXPECT_TRUE(Contains(first, std::string(80, ' ')));
  EXPECT_TRUE(Contains(first, "\x1b[?25h"));
  EXPECT_EQ(first.find("\x1b[2J", 5), std::string::npos);  // cleared once
}

// With more terminal rows than the screen has, those below it are erased in the terminal's own
// colours.
TEST(Renderer, RowsBelowTheScreenAreErasedInTheTerminalsColours) {
  Drawn drawn(ColourMode::kAnsi16, 80, 30);
  EXPECT_EQ(drawn.first.rfind("\x1b[0;37;40m\x1b[2J\x1b[26H\x1b[0m\x1b[J", 0), 0u);
}

// Colours that come back in a row: 16 colours are cheap to switch and are drawn left to right;
// the long 256-colour sequences are sent once per colour, the cursor moving over the rest.
TEST(Renderer, RowDrawnColourByColourWhenThatIsShorter) {
  const std::pair<ColourMode, const char*> cases[] = {
      {ColourMode::kAnsi16, "\r\n\x1b[91ma\x1b[93mb\x1b[91mc\x1b[93md"},
      {ColourMode::kPalette256, "\r\n\x1b[38;5;203ma\x1b[Cc\x1b[2D\x1b[38;5;227mb\x1b[Cd"},
  };
  for (const auto& [mode, expected] : cases) {
    Drawn drawn(mode);
    drawn.model.MoveCursor(1, 2);
    for (const char ch : std::string("abcd")) {
      drawn.model.SetTextColour(ch == 'a' || ch == 'c' ? 12 : 14);
      drawn.model.WriteChar(static_cast<std::uint8_t>(ch));
    }
    EXPECT_EQ(drawn.renderer.Frame(drawn.model), expected);
  }
}

TEST(Renderer, CursorMovesTakeTheShortestForm) {
  Drawn drawn;
  const std::pair<std::pair<int, int>, const char*> moves[] = {
      {{5, 5}, "\x1b[5;5H"}, {{1, 1}, "\x1b[H"},    {{1, 2}, "\r\n"},     {{30, 2}, "\x1b[29C"},
      {{1, 2}, "\r"},        {{30, 2}, "\x1b[29C"}, {{28, 2}, "\x1b[2D"}, {{28, 6}, "\x1b[4B"},
  };
  for (const auto& [cell, expected] : moves) {
    drawn.model.MoveCursor(cell.first, cell.second);
    EXPECT_EQ(drawn.renderer.Frame(drawn.model), expected)
        << "to " << cell.first << "," << cell.second;
  }
}

TEST(Renderer, MouseCursorInvertsTheCellOnlyOnScreen) {
  Drawn drawn;
  drawn.model.MouseShow();
  drawn.model.QueueMouse({console::MouseReport::Kind::kMotion, 0, 3, 2});
  drawn.model.ReadMouse();
  const std::string shown = drawn.renderer.Frame(drawn.model);
  EXPECT_TRUE(Contains(shown, "\x1b[2;3H\x1b[30;47m "));  // 0x07 ^ 0x77 = black on grey
  EXPECT_EQ(drawn.model.At(3, 2).attr, 0x07);
  drawn.model.QueueMouse({console::MouseReport::Kind::kMotion, 0, 4, 2});
  for (int i = 0; i <= console::kMouseSettleReads && drawn.model.MouseQueued(); ++i) {
    drawn.model.ReadMouse();
  }
  ASSERT_EQ(drawn.model.Mouse().x, 24);
  EXPECT_EQ(drawn.renderer.Frame(drawn.model), "\x1b[2;3H\x1b[37;40m \x1b[30;47m \x1b[H");
  drawn.model.MouseHide();
  EXPECT_EQ(drawn.renderer.Frame(drawn.model), "\x1b[2;4H\x1b[37;40m \x1b[H");
}

TEST(Renderer, SwitchingRowsRedrawsEverything) {
  Drawn drawn;
  drawn.model.SetTextMode(console::kMode50);
  const std::string frame = drawn.renderer.Frame(drawn.model);
  EXPECT_TRUE(ErasesFirst(frame)) << frame;
}

TEST(Renderer, ResizeRedrawsEverything) {
  Drawn drawn;
  drawn.renderer.SetTerminalSize(100, 40);
  EXPECT_EQ(drawn.renderer.Frame(drawn.model).rfind("\x1b[0m\x1b[2J", 0), 0u);
  EXPECT_EQ(drawn.renderer.Frame(drawn.model), "");
  drawn.renderer.Invalidate();
  EXPECT_EQ(drawn.renderer.Frame(drawn.model).rfind("\x1b[0m\x1b[2J", 0), 0u);
}

TEST(Renderer, TooSmallTerminalShowsNoticeUntilLargeEnough) {
  EXPECT_EQ(console::TooSmallNotice(50, 80, 24),
            "Terminal zu klein: 80 × 50 Zeichen nötig, jetzt 80 × 24.");
  Model model(25);
  model.MoveCursor(1, 25);
  model.WriteText("unten");
  model.MoveCursor(1, 1);
  Renderer renderer(ColourMode::kAnsi16, 70, 20);
  const std::string first = renderer.Frame(model);
  EXPECT_TRUE(Contains(first,
                       "\x1b[20H\x1b[97;41mTerminal zu klein: 80 × 25 Zeichen nötig, "
                       "jetzt 70 × 20.\x1b[0m\x1b[K"));
  EXPECT_FALSE(Contains(first, "\x1b[20;"));  // nothing of the screen on the notice row
  EXPECT_TRUE(renderer.ShowsNotice());
  renderer.SetTerminalSize(80, 25);
  const std::string large = renderer.Frame(model);
  EXPECT_TRUE(ErasesFirst(large)) << large;
  EXPECT_FALSE(Contains(large, "Terminal zu klein"));
  EXPECT_FALSE(renderer.ShowsNotice());
}

// Rows below the terminal's that hold nothing need no room: the notice shows only while
// something of the screen is hidden (or the terminal is narrower than the screen), and it comes
// and goes with what the hidden rows hold, each time with the whole screen drawn anew.
TEST(Renderer, NoticeOnlyWhileSomethingOfTheScreenIsHidden) {
  Model model(25);
  model.MoveCursor(1, 24);
  model.WriteText("Zeile 24");
  Renderer renderer(ColourMode::kAnsi16, 80, 24);
  EXPECT_EQ(renderer.RowsNeeded(model), 24);
  const std::string fits = renderer.Frame(model);
  EXPECT_FALSE(Contains(fits, "Terminal zu klein")) << fits;
  EXPECT_TRUE(Contains(fits, "\x1b[24HZeile 24")) << fits;
  EXPECT_FALSE(renderer.ShowsNotice());

  std::array<console::Cell, console::kColumns> row{};
  row[79] = console::Cell{' ', 0x17};  // a blank on blue holds something too
  model.PutRow(25, row);
  EXPECT_EQ(renderer.RowsNeeded(model), 25);
  const std::string hidden = renderer.Frame(model);
  EXPECT_TRUE(ErasesFirst(hidden)) << hidden;
  EXPECT_TRUE(Contains(hidden, "Terminal zu klein: 80 × 25 Zeichen nötig, jetzt 80 × 24."));
  EXPECT_FALSE(Contains(hidden, "Zeile 24"));
  EXPECT_TRUE(renderer.ShowsNotice());

  model.PutRow(25, {});
  const std::string back = renderer.Frame(model);
  EXPECT_TRUE(ErasesFirst(back)) << back;
  EXPECT_FALSE(Contains(back, "Terminal zu klein"));
  EXPECT_TRUE(Contains(back, "Zeile 24"));

  Renderer narrow(ColourMode::kAnsi16, 70, 24);
  EXPECT_TRUE(Contains(narrow.Frame(model), "80 × 24 Zeichen nötig, jetzt 70 × 24."));
}

TEST(Renderer, NoticeIsCutToTheTerminalWidth) {
  Drawn drawn(ColourMode::kAnsi16, 19, 10);
  EXPECT_TRUE(Contains(drawn.first, "\x1b[97;41mTerminal zu klein: \x1b[0m"));
  EXPECT_FALSE(Contains(drawn.first, "Terminal zu klein: 8"));
  EXPECT_FALSE(Contains(drawn.first, "\x1b[K"));
}

struct SgrCase {
  std::uint8_t attr;
  ColourMode mode;
  const char* expected;
};

TEST(Renderer, AttributeSgrInEveryColourMode) {
  const SgrCase cases[] = {
      {0x07, ColourMode::kAnsi16, "\x1b[0;37;40m"},
      {0x1E, ColourMode::kAnsi16, "\x1b[0;93;44m"},
      {0x64, ColourMode::kAnsi16, "\x1b[0;31;43m"},
      {0x8F, ColourMode::kAnsi16, "\x1b[0;97;40;5m"},
      {0x1E, ColourMode::kTrueColour, "\x1b[0;38;2;255;255;85;48;2;0;0;170m"},
      {0x06, ColourMode::kTrueColour, "\x1b[0;38;2;170;85;0;48;2;0;0;0m"},
      {0x1E, ColourMode::kPalette256, "\x1b[0;38;5;227;48;5;19m"},
      {0x78, ColourMode::kPalette256, "\x1b[0;38;5;240;48;5;248m"},
  };
  for (const SgrCase& c : cases) {
    EXPECT_EQ(console::AttributeSgr(c.attr, c.mode), c.expected) << "attr " << int{c.attr};
  }
}

TEST(Renderer, NearestPaletteEntries) {
  const std::pair<std::uint32_t, int> cases[] = {
      {0x000000, 16},  {0xFFFFFF, 231}, {0xAA0000, 124}, {0xAA5500, 130},
      {0x555555, 240}, {0xAAAAAA, 248}, {0x5555FF, 63},  {0x0000AA, 19},
  };
  for (const auto& [rgb, index] : cases) {
    EXPECT_EQ(console::NearestPalette256(rgb), index) << std::hex << rgb;
  }
}

// A pen change where both colours change and the blink goes off is one byte shorter as a reset
// and the whole attribute ("0" against "25"); every other change sends only what differs. Here
// the mouse cursor over a blinking cell gives it another background than its neighbour's.
TEST(Renderer, ResetOnlyWhereItIsShorterThanTheChange) {
  const std::pair<ColourMode, const char*> cases[] = {
      {ColourMode::kAnsi16, "\x1b[3;5H\x1b[96;47;5ma\x1b[0;91;40mb"},
      {ColourMode::kPalette256, "\x1b[3;5H\x1b[38;5;87;48;5;248;5ma\x1b[0;38;5;203;48;5;16mb"},
  };
  for (const auto& [mode, expected] : cases) {
    Drawn drawn(mode);
    drawn.model.MouseShow();
    drawn.model.QueueMouse({console::MouseReport::Kind::kMotion, 0, 5, 3});
    drawn.model.ReadMouse();
    drawn.model.MoveCursor(5, 3);
    drawn.model.SetTextColour(12 + 16);
    drawn.model.WriteChar('a');
    drawn.model.SetTextColour(12);
    drawn.model.WriteChar('b');
    EXPECT_EQ(drawn.renderer.Frame(drawn.model), expected);
  }
}

// The nearest entry of the 256-colour palette (never one of the first 16, which users change)
// for each of the 16 PC colours, as foreground and as background.
TEST(Renderer, PaletteEntryOfEveryPcColour) {
  const int expected[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                            240, 63, 83, 87, 203, 207, 227, 231};
  for (int colour = 0; colour < 16; ++colour) {
    const std::string index = std::to_string(expected[colour]);
    const auto attr = static_cast<std::uint8_t>(colour | (colour & 7) << 4);
    EXPECT_EQ(console::AttributeSgr(attr, ColourMode::kPalette256),
              "\x1b[0;38;5;" + index + ";48;5;" + std::to_string(expected[colour & 7]) + "m")
        << "colour " << colour;
  }
}

}  // namespace

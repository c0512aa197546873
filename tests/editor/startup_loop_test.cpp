// The editor's layout question, status and menu lines, position readout, field tests and quit.
#include <functional>
#include <string>
#include <vector>

#include "editor_session.h"
#include "tests/support/case_names.h"

namespace editor_test {
namespace {

// Plays scripted keys and mouse actions through the editor and compares the resulting screen,
// character by character, with expected text. A test queues its input first, with the answer to
// the layout question ahead of the mouse actions that depend on it, then calls Run() and reads the
// shared console::Screen() and editor::State. Run() tells whether the editor returned or was still
// waiting for input. Expected rows are filled with blanks to 80 columns, so stray characters
// behind a text show up as well.
std::string Padded(std::string text) {
  text.resize(80, ' ');
  return text;
}

// The German text is converted before it is padded, because resize counts bytes and an umlaut
// takes two of them in UTF-8. The letters Q, F and M land in columns 2, 11 and 37, the colour in
// 32 and 33, and the pattern glyph in 60. The notice follows from column 61.
std::string ExpectedStatusLine() {
  return Padded(console::FromUtf8("[Q]uit   [F]arbe ändern  Farbe ") + " 7" +
                console::FromUtf8("  [M]uster ändern  Muster ") + "\xDB" + editor::StatusNotice());
}

// The menu line with the readout of the top-left cell in columns 1 to 7.
std::string ExpectedMenuLine() {
  // D lands in column 12, s in column 33 and the label in columns 47 to 61. The readout shows
  // zeros just for the top-left cell, so a test that compares this whole line must leave the
  // pointer at 1,1.
  return Padded("  0:  0   [D]atei laden        [s]peichern    Aktuelle Datei:");
}

using StartUp = EditorSession;

// None of the keys is 1 or 2, so the question must stay on the screen unanswered.
TEST_F(StartUp, IntroductionAndQuestionIgnoreOtherKeys) {
  Type("x");
  device_.ExtendedKey(59);  // F1
  device_.ExtendedKey(72);  // Up
  Type("3a ");
  EXPECT_EQ(Run(), End::kWaiting);

  const std::vector<std::string> lines = {
      editor::TitleNotice(),
      "",
      Cp437("Auflösung wählen"),
      "",
      Cp437("Hohe Auflösung (nur mit VGA fehlerfrei) oder niedriege Auflösung(auch"),
      Cp437("mit Hercules, CGA, EGA und natürlich VGA anzuzeigen"),
      Cp437(" [1] Hohe Auflösung     (80x50)"),
      Cp437(" [2] Niedrige Auflösung (80x25)"),
      "",
      "Ihre Wahl: ",
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The list counts from 0 and the rows from 1: entry 9, the prompt, is expected on row 10.
    EXPECT_EQ(console::RowText(console::Screen(), static_cast<int>(i) + 1), Padded(lines[i]))
        << "row " << i + 1;
  }
  // "Ihre Wahl: " fills columns 1 to 11, which leaves the cursor in column 12 of the same row.
  EXPECT_EQ(console::Screen().CursorColumn(), 12);
  EXPECT_EQ(console::Screen().CursorRow(), 10);
  // Until a layout is chosen ScreenRows stays 0, although the screen itself already has 25 rows.
  EXPECT_EQ(editor::State.ScreenRows, 0);
  EXPECT_EQ(console::Screen().Rows(), 25);
}

TEST_F(StartUp, MakersNoticesFitTheirPlaces) {
  // The notice starts in column 61 of the status line, so 17 characters end in column 77 and the
  // line stays within 80. A longer one could be cut by Padded without the row comparison showing
  // why.
  EXPECT_EQ(editor::StatusNotice().size(), 17u);
  EXPECT_EQ(editor::StatusNotice().front(), ' ');
  // With at most 79 characters the cursor can stand behind the title on the same row, which the
  // farewell test relies on.
  EXPECT_LE(editor::TitleNotice().size(), 79u);
}

// One answer to the layout question and the state it must lead to: 50 rows go with HighRes 1, 25
// rows with 0.
struct LayoutCase {
  int rows;
  int high_res;
  friend void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.rows << " rows"; }
};

class Layout : public EditorSession, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(Layout, StatusAndMenuLinesInColourSeven) {
  const LayoutCase layout = GetParam();
  // The q is queued before the choice, so it meets the layout question, where it must neither pick
  // a layout nor quit.
  Type("q");
  Choose(layout.rows);
  // Brings the readout to the zeros that ExpectedMenuLine() contains.
  MoveLastTo(1, 1);
  EXPECT_EQ(Run(), End::kWaiting);

  EXPECT_EQ(console::Screen().Rows(), layout.rows);
  EXPECT_EQ(editor::State.ScreenRows, layout.rows);
  EXPECT_EQ(editor::State.HighRes, layout.high_res);
  EXPECT_EQ(console::RowText(console::Screen(), 1), ExpectedStatusLine());
  EXPECT_EQ(console::RowText(console::Screen(), layout.rows), ExpectedMenuLine());
  // The colour is checked across the full width, since a blank with a wrong attribute would pass
  // the text comparison.
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(At(column, 1).attr, 0x07) << column;
    EXPECT_EQ(At(column, layout.rows).attr, 0x07) << column;
  }
  for (int row = 2; row < layout.rows; ++row)
    EXPECT_EQ(console::RowText(console::Screen(), row), Padded(""));
  EXPECT_TRUE(console::Screen().MouseShown());
  // The pen must agree with what the status line shows: colour 7, and glyph 219, which is the \xDB
  // there.
  EXPECT_EQ(editor::State.PenColour, 7);
  EXPECT_EQ(editor::State.PenSelector, 1);
  EXPECT_EQ(editor::State.PenGlyph, 219);
  EXPECT_EQ(editor::State.PenPattern, 1);
  EXPECT_TRUE(GridsEmpty());
}

// The columns that the clicks, the pen's readouts and the name field use are where the status
// and menu lines have the letters and words they stand for.
TEST_P(Layout, NamedColumnsHoldTheirLettersAndWords) {
  const LayoutCase layout = GetParam();
  Choose(layout.rows);
  // Any cell would do here, because the columns checked below lie clear of the readout.
  MoveLastTo(40, 12);
  EXPECT_EQ(Run(), End::kWaiting);
  const int bottom = layout.rows;
  EXPECT_EQ(Text(editor::kQuitColumn, 1, 1), "Q");
  EXPECT_EQ(Text(editor::kColourColumn, 1, 1), "F");
  // The colour has a field two characters wide, so a single digit is preceded by an extra blank:
  // "Farbe", a space, then " 7".
  EXPECT_EQ(Text(editor::kColourReadoutColumn, 1, 8), "Farbe  7");
  EXPECT_EQ(Text(editor::kPatternColumn, 1, 1), "M");
  EXPECT_EQ(Text(editor::kPatternReadoutColumn, 1, 8), "Muster \xDB");
  EXPECT_EQ(Text(editor::kLoadColumn, bottom, 1), "D");
  EXPECT_EQ(Text(editor::kSaveColumn, bottom, 1), "s");
  // The label has 15 characters and one blank follows it, so it starts 16 columns before the name
  // field: 63 - 16 = 47.
  EXPECT_EQ(Text(editor::kNameFieldLeft - 16, bottom, 15), "Aktuelle Datei:");
  // No picture has been loaded or saved yet, so the field is blank.
  EXPECT_EQ(Text(editor::kNameFieldLeft, bottom, 13), std::string(13, ' '));
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, Layout,
                         ::testing::Values(LayoutCase{50, 1}, LayoutCase{25, 0}),
                         zktest::PrintedName());

// A pointer cell and the seven characters the menu line must show for it. PrintTo leaves out the
// expected text, as the rows and the cell already tell the cases apart.
struct ReadoutCase {
  int rows;
  int column;
  int row;
  const char* text;
  friend void PrintTo(const ReadoutCase& c, std::ostream* out) {
    *out << c.rows << " rows, column " << c.column << " row " << c.row;
  }
};

class Readout : public EditorSession, public ::testing::WithParamInterface<ReadoutCase> {};

// A cell counts as 8 units each way from zero, so the readout is (column - 1) * 8 and (row - 1) *
// 8, each right-aligned in three places. Column 80, row 25 gives 79 * 8 = 632 and 24 * 8 = 192.
TEST_P(Readout, ShowsMouseUnits) {
  const ReadoutCase& c = GetParam();
  Choose(c.rows);
  MoveLastTo(c.column, c.row);
  EXPECT_EQ(Run(), End::kWaiting);
  EXPECT_EQ(Text(1, c.rows, 7), c.text);
}

// The cells give numbers of one, two and three digits, and the far corner of both layouts.
INSTANTIATE_TEST_SUITE_P(
    Cells, Readout,
    ::testing::Values(ReadoutCase{25, 1, 1, "  0:  0"}, ReadoutCase{25, 2, 1, "  8:  0"},
                      ReadoutCase{25, 37, 1, "288:  0"}, ReadoutCase{25, 80, 25, "632:192"},
                      ReadoutCase{50, 12, 50, " 88:392"}, ReadoutCase{50, 80, 50, "632:392"}),
    zktest::PrintedName());

// Scripts after the layout choice that must change nothing: the editor keeps running with its
// start-up state and screen.
struct InertCase {
  const char* name;
  int rows;
  // Gets the number of the last row, because the menu line lies on row 25 or 50 depending on the
  // layout.
  std::function<void(console::ScriptedDevice&, int bottom)> script;
  friend void PrintTo(const InertCase& c, std::ostream* out) { *out << c.name; }
};

class InertInput : public EditorSession, public ::testing::WithParamInterface<InertCase> {};

TEST_P(InertInput, ChangesNothing) {
  const InertCase& c = GetParam();
  Choose(c.rows);
  c.script(device_, c.rows);
  // The script may leave the pointer anywhere; this resets the readout so that the menu line can
  // be compared whole.
  MoveLastTo(1, 1);
  EXPECT_EQ(Run(), End::kWaiting);

  EXPECT_FALSE(editor::State.QuitRequested);
  EXPECT_EQ(editor::State.PenColour, 7);
  EXPECT_EQ(editor::State.PenSelector, 1);
  EXPECT_TRUE(editor::State.PictureName.empty());
  EXPECT_TRUE(GridsEmpty());
  // The text window must still reach from the first column to the last row.
  EXPECT_EQ(console::Screen().WindowLeft(), 1);
  EXPECT_EQ(console::Screen().WindowBottom(), c.rows);
  EXPECT_EQ(console::RowText(console::Screen(), 1), ExpectedStatusLine());
  EXPECT_EQ(console::RowText(console::Screen(), c.rows), ExpectedMenuLine());
  for (int row = 2; row < c.rows; ++row)
    EXPECT_EQ(console::RowText(console::Screen(), row), Padded(""));
}

void ClickEach(console::ScriptedDevice& device, const std::vector<int>& columns, int row,
               int button) {
  for (int column : columns) device.Click(column, row, button);
}

// The brackets on both sides of Q, F and M and the letter after each closing bracket, then the
// pattern glyph in column 60 and the right end of the line. The letters' own columns 2, 11 and 37
// must stay out of the list, since a click there may act.
const std::vector<int> kStatusNeighbours = {1, 3, 4, 10, 12, 13, 36, 38, 39, 60, 79, 80};
// The brackets around D and s, the blank before the name field, the field's first column, and both
// ends of the line. Columns 12 and 33 are left out for the same reason.
const std::vector<int> kMenuNeighbours = {1, 11, 13, 32, 34, 62, 63, 80};

INSTANTIATE_TEST_SUITE_P(Cases, InertInput,
                         ::testing::Values(InertCase{"StatusNeighboursLeft", 25,
                                                     [](console::ScriptedDevice& d, int) {
                                                       ClickEach(d, kStatusNeighbours, 1, kLeft);
                                                     }},
                                           InertCase{"StatusNeighboursRight", 25,
                                                     [](console::ScriptedDevice& d, int) {
                                                       ClickEach(d, kStatusNeighbours, 1, kRight);
                                                     }},
                                           InertCase{"MenuNeighboursLeft", 50,
                                                     [](console::ScriptedDevice& d, int b) {
                                                       ClickEach(d, kMenuNeighbours, b, kLeft);
                                                     }},
                                           InertCase{"MenuNeighboursRight", 25,
                                                     [](console::ScriptedDevice& d, int b) {
                                                       ClickEach(d, kMenuNeighbours, b, kRight);
                                                     }},
                                           InertCase{"RightOnQuitSaveLoad", 25,
                                                     [](console::ScriptedDevice& d, int b) {
                                                       // These clicks hit the letters themselves, so here
                                                       // it is the button that must make them ineffective.
                                                       d.Click(kQuitColumn, 1, kRight);
                                                       d.Click(kSaveColumn, b, kRight);
                                                       d.Click(kLoadColumn, b, kRight);
                                                     }},
                                           InertCase{"MiddleButtonEverywhere", 25,
                                                     [](console::ScriptedDevice& d, int b) {
                                                       // A cell of the canvas: the grids must stay empty,
                                                       // so the middle button may not paint.
                                                       d.Click(10, 10, kMiddle);
                                                       d.Click(kColourColumn, 1, kMiddle);
                                                       d.Click(kPatternColumn, 1, kMiddle);
                                                       d.Click(kQuitColumn, 1, kMiddle);
                                                       d.Click(kSaveColumn, b, kMiddle);
                                                     }},
                                           InertCase{"BothButtonsOverCanvasAndFields", 25,
                                                     [](console::ScriptedDevice& d, int b) {
                                                       // Both buttons go down and come up at column 5,
                                                       // inside the word "Quit" but off its letter, so
                                                       // neither end of the drag touches a field. What is
                                                       // tested is the way between, over the canvas and
                                                       // four fields with both held.
                                                       d.Press(5, 1, kLeft);
                                                       d.Press(5, 1, kRight);
                                                       d.MoveTo(10, 10);
                                                       d.MoveTo(kColourColumn, 1);
                                                       d.MoveTo(kPatternColumn, 1);
                                                       d.MoveTo(kQuitColumn, 1);
                                                       d.MoveTo(kSaveColumn, b);
                                                       d.MoveTo(5, 1);
                                                       d.Release(5, 1, kRight);
                                                       d.Release(5, 1, kLeft);
                                                     }}),
                         CaseName());

struct QuitCase {
  const char* name;
  std::function<void(console::ScriptedDevice&)> script;
  End end;
  friend void PrintTo(const QuitCase& c, std::ostream* out) { *out << c.name; }
};

class Quit : public EditorSession, public ::testing::WithParamInterface<QuitCase> {};

// The press alone decides nothing; the place of the release does. QuitRequested must be set
// exactly when the editor returned.
TEST_P(Quit, EndsOnlyWhenReleasedOnTheField) {
  Choose(25);
  GetParam().script(device_);
  EXPECT_EQ(Run(), GetParam().end);
  EXPECT_EQ(editor::State.QuitRequested, GetParam().end == End::kReturned);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Quit,
    ::testing::Values(QuitCase{"Click", [](console::ScriptedDevice& d) { d.Click(kQuitColumn, 1); },
                               End::kReturned},
                      QuitCase{"ReleasedElsewhere",
                               [](console::ScriptedDevice& d) {
                                 d.Press(kQuitColumn, 1);
                                 // Column 6 is the last letter of "Quit": the word is not the
                                 // field, just its Q.
                                 d.MoveTo(6, 1);
                                 d.Release(6, 1);
                               },
                               End::kWaiting},
                      // The column alone does not make the field: a release further down it
                      // quits nothing.
                      QuitCase{"ReleasedOnAnotherRowOfItsColumn",
                               [](console::ScriptedDevice& d) {
                                 d.Press(kQuitColumn, 1);
                                 d.MoveTo(kQuitColumn, 10);
                                 d.Release(kQuitColumn, 10);
                               },
                               End::kWaiting},
                      QuitCase{"ReleasedElsewhereThenClicked",
                               [](console::ScriptedDevice& d) {
                                 // A press given up elsewhere must not leave the field dead for
                                 // the full click that follows.
                                 d.Press(kQuitColumn, 1);
                                 d.MoveTo(6, 1);
                                 d.Release(6, 1);
                                 d.MoveTo(kQuitColumn, 1);
                                 d.Click(kQuitColumn, 1);
                               },
                               End::kReturned},
                      QuitCase{"MovedAwayAndBackBeforeRelease",
                               [](console::ScriptedDevice& d) {
                                 d.Press(kQuitColumn, 1);
                                 // Leaving the field with the button held does not cancel the
                                 // press for good; coming back before the release still quits.
                                 d.MoveTo(30, 10);
                                 d.MoveTo(kQuitColumn, 1);
                                 d.Release(kQuitColumn, 1);
                               },
                               End::kReturned}),
    CaseName());

class Farewell : public EditorSession, public ::testing::WithParamInterface<int> {};

// The parameter is the number of rows before quitting. Starting from 50 shows that the editor goes
// back to 25.
TEST_P(Farewell, OnACleared80x25Screen) {
  Choose(GetParam());
  device_.MoveTo(10, 10);
  device_.Click(10, 10);  // paints, so the text colour is no longer the start-up one
  device_.Click(kQuitColumn, 1);
  // Stops here on failure, because the farewell screen exists only once the editor has returned.
  ASSERT_EQ(Run(), End::kReturned);

  EXPECT_EQ(console::Screen().Rows(), 25);
  EXPECT_EQ(console::RowText(console::Screen(), 1), Padded(Cp437("Tschüß.")));
  EXPECT_EQ(console::RowText(console::Screen(), 2), Padded(editor::TitleNotice()));
  for (int row = 3; row <= 25; ++row)
    EXPECT_EQ(console::RowText(console::Screen(), row), Padded(""));
  // "Tschüß." takes seven columns once converted.
  for (int column = 1; column <= 7; ++column) EXPECT_EQ(At(column, 1).attr, 0x07);
  // No line break follows the title, so the cursor stays on row 2 just behind it.
  EXPECT_EQ(console::Screen().CursorRow(), 2);
  EXPECT_EQ(console::Screen().CursorColumn(), static_cast<int>(editor::TitleNotice().size()) + 1);
  EXPECT_FALSE(console::Screen().MouseShown());
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, Farewell, ::testing::Values(50, 25), RowsName());

}  // namespace
}  // namespace editor_test

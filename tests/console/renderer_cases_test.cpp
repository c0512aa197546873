// The renderer's edge cases written as text (renderer_cases.txt): steps on a model, and the
// bytes each frame must be.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/events.h"
#include "console/model.h"
#include "console/renderer.h"
#include "tests/support/case_names.h"

namespace {

using console::ColourMode;

struct Step {
  std::string op;
  std::vector<std::string> words;  // the numbers and names after the operation
  std::string text;                // the STRING of write and frame
  // Counted from 1 and printed in failure messages, to lead back to the step in the text file.
  int line = 0;
};

struct RendererCase {
  std::string name;
  std::vector<Step> steps;
  friend void PrintTo(const RendererCase& c, std::ostream* out) { *out << c.name; }
};

// The STRING of a step: quoted parts with \xNN, \\ and \" escapes, each perhaps *N times.
std::string ParseString(std::istringstream& in) {
  std::string out;
  char ch = 0;
  // The formatted read skips blanks between the parts, while get() below keeps those inside the
  // quotes. Parts are joined, so "a" "b" gives ab.
  while (in >> ch) {
    if (ch != '"') throw std::runtime_error("a string part must be quoted");
    std::string part;
    while (in.get(ch) && ch != '"') {
      if (ch != '\\') {
        part += ch;
        continue;
      }
      in.get(ch);
      if (ch == 'x') {
        // The third character stays zero and ends the text for stoi. Exactly two digits are taken,
        // so \x41B is the byte 0x41 followed by a B.
        char digits[3] = {};
        in.get(digits[0]);
        in.get(digits[1]);
        part += static_cast<char>(std::stoi(digits, nullptr, 16));
      } else {
        part += ch;
      }
    }
    int times = 1;
    // The star must touch the closing quote. "ab"*3 gives ababab, and a part without a star is
    // used once.
    if (in.peek() == '*') {
      in.get();
      in >> times;
    }
    for (int i = 0; i < times; ++i) out += part;
  }
  return out;
}

std::vector<RendererCase> LoadCases() {
  std::ifstream file(ZK_RENDERER_CASES);
  if (!file) throw std::runtime_error("renderer_cases.txt not found");
  std::vector<RendererCase> cases;
  std::string line;
  // Blank and comment lines count too, so the number matches the line in the file.
  for (int number = 1; std::getline(file, line); ++number) {
    std::istringstream in(line);
    Step step;
    step.line = number;
    // On a blank line the read fails and the line is skipped. When it succeeds the word has at
    // least one character, so front() is valid.
    if (!(in >> step.op) || step.op.front() == '#') continue;
    if (step.op == "case") {
      std::string name;
      // Takes the rest of the line after the blanks, so a case name may contain spaces.
      std::getline(in >> std::ws, name);
      cases.push_back(RendererCase{name, {}});
      continue;
    }
    if (cases.empty()) throw std::runtime_error("a step before the first case");
    if (step.op == "write" || step.op == "frame") {
      step.text = ParseString(in);
    } else {
      for (std::string word; in >> word;) step.words.push_back(word);
    }
    cases.back().steps.push_back(step);
  }
  return cases;
}

ColourMode ModeNamed(const std::string& name) {
  if (name == "24bit") return ColourMode::kTrueColour;
  if (name == "256") return ColourMode::kPalette256;
  return ColourMode::kAnsi16;
}

class RendererCases : public ::testing::TestWithParam<RendererCase> {};

TEST_P(RendererCases, FramesAreTheBytesWritten) {
  console::Model model(25);
  ColourMode mode = ColourMode::kAnsi16;
  int columns = 80;
  int rows = 25;
  std::unique_ptr<console::Renderer> renderer;
  for (const Step& step : GetParam().steps) {
    // A missing word makes at() throw and a word that is no number makes stoi throw, so a badly
    // written step fails its case.
    const auto number = [&step](std::size_t at) { return std::stoi(step.words.at(at)); };
    if (step.op == "terminal") {
      columns = number(0);
      rows = number(1);
      continue;
    }
    if (step.op == "colours") {
      mode = ModeNamed(step.words.at(0));
      continue;
    }
    // Made at the first step that is neither terminal nor colours, so those two must come first in
    // a case: the renderer takes its size and colours only here. It then lives for the whole case.
    if (!renderer) renderer = std::make_unique<console::Renderer>(mode, columns, rows);
    if (step.op == "move") {
      model.MoveCursor(number(0), number(1));
    } else if (step.op == "colour") {
      model.SetTextColour(number(0));
    } else if (step.op == "write") {
      model.WriteText(step.text);
    } else if (step.op == "char") {
      model.WriteChar(static_cast<std::uint8_t>(number(0)));
    } else if (step.op == "mouse") {
      model.QueueMouse({console::MouseReport::Kind::kMotion, 0, number(0), number(1)});
      // A queued move becomes the pointer's position only through a reading. On a new model the
      // first reading applies it.
      model.ReadMouse();
    } else if (step.op == "show") {
      model.MouseShow();
    } else if (step.op == "hide") {
      model.MouseHide();
    } else if (step.op == "draw") {
      // The bytes are not compared, but the same renderer goes on to the next frame, so this sets
      // the stage for a later check.
      renderer->Frame(model);
    } else if (step.op == "frame") {
      EXPECT_EQ(renderer->Frame(model), step.text) << "line " << step.line;
    } else {
      FAIL() << "line " << step.line << ": unknown step " << step.op;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Text, RendererCases, ::testing::ValuesIn(LoadCases()),
                         zktest::PrintedName());

}  // namespace

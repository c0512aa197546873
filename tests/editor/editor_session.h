// Runs the editor in-process on a scripted device: a small script builder in cell terms, the end
// of the run, and the screen read back as code page 437 text.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/testing/screen_text.h"
#include "console/testing/scripted_device.h"
#include "editor/editor.h"
#include "tests/support/case_names.h"
#include "tests/support/files.h"
#include "tests/support/scoped_attach.h"
#include "tests/support/temporary_directory.h"

namespace editor_test {

using Bytes = std::vector<std::uint8_t>;
using zktest::ReadBytes;
using zktest::WriteFile;

inline constexpr int kLeft = 0;
inline constexpr int kMiddle = 1;
inline constexpr int kRight = 2;

// Mouse-field cells of the status line (row 1) and the menu line (the last row); a test of the
// start-up screen checks that each holds the letter of its field.
using editor::kColourColumn;
using editor::kLoadColumn;
using editor::kPatternColumn;
using editor::kQuitColumn;
using editor::kSaveColumn;

using zktest::CaseName;

// Names cases whose parameter is the layout's number of rows (0: no layout chosen).
struct RowsName {
  std::string operator()(const ::testing::TestParamInfo<int>& param_info) const {
    return param_info.param == 0 ? "NoLayout" : "Rows" + std::to_string(param_info.param);
  }
};

enum class End { kReturned, kWaiting };

inline void PrintTo(End end, std::ostream* out) {
  *out << (end == End::kReturned ? "returned" : "waiting for input");
}

class EditorSession : public ::testing::Test {
 protected:
  // Answers the layout question: '1' for 80 x 50, '2' for 80 x 25.
  void Choose(int rows) { device_.Keys(rows == 50 ? "1" : "2"); }
  void Click(int column, int row, int button = kLeft) { device_.Click(column, row, button); }
  void Type(std::string_view cp437) { device_.Keys(std::string(cp437)); }
  // Ends the script on a cell by a move that always changes the position, so that several whole
  // loop turns, each with its readout, follow before the script runs out.
  void MoveLastTo(int column, int row) {
    device_.MoveTo(column == 40 ? 41 : 40, 12);
    device_.MoveTo(column, row);
  }

  // Runs the editor to its end, or until it waits for input that the script does not hold.
  End Run() {
    try {
      editor::Run();
      return End::kReturned;
    } catch (const console::ScriptExhausted&) {
      return End::kWaiting;
    }
  }

  static std::string Text(int column, int row, std::size_t length) {
    return console::RowText(console::Screen(), row)
        .substr(static_cast<std::size_t>(column - 1), length);
  }
  static const console::Cell& At(int column, int row) { return console::Screen().At(column, row); }
  static std::string Cp437(std::string_view utf8) { return console::FromUtf8(utf8); }

  console::ScriptedDevice device_;
  zktest::ScopedAttach attached_{device_};
};

// A session in a fresh temporary directory of its own, for the tests that read and write files.
class EditorFileSession : public EditorSession {
 protected:
  void SetUp() override { temporary_.Enter(); }

  zktest::TemporaryDirectory temporary_;
  const std::filesystem::path directory_ = temporary_.path();
};

// A picture of `rows` rows in which every cell, the undrawn ones included, holds a code that the
// editor could paint, varying from cell to cell.
inline Bytes PatternedPicture(int rows, int seed) {
  Bytes bytes(static_cast<std::size_t>(80 * rows));
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto pattern = static_cast<int>((i + static_cast<std::size_t>(seed)) % 12) + 1;
    const auto colour = static_cast<int>((i * 7 + static_cast<std::size_t>(seed)) % 15) + 1;
    bytes[i] = static_cast<std::uint8_t>(pattern * 20 + colour);
  }
  return bytes;
}

template <typename Grid>
Bytes GridBytes(const Grid& grid) {
  return Bytes(grid.bytes.begin(), grid.bytes.end());
}

inline bool GridsEmpty() {
  const auto zero = [](std::uint8_t code) { return code == 0; };
  return std::all_of(editor::State.Picture25.bytes.begin(), editor::State.Picture25.bytes.end(),
                     zero) &&
         std::all_of(editor::State.Picture50.bytes.begin(), editor::State.Picture50.bytes.end(),
                     zero);
}

// Offset of cell (column, row) in a column-major grid of `rows` rows.
inline std::size_t Offset(int column, int row, int rows) {
  return static_cast<std::size_t>((column - 1) * rows + (row - 1));
}

}  // namespace editor_test

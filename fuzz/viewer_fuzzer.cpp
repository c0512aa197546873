// Fuzzes the whole viewer on the scripted device. The input's first bytes describe the picture
// file BILD.ZKR placed in a scratch directory (support/picture_recipe.h) and the command line:
//
//   mode byte    0: no parameter (the name is typed at the prompt), 1: "BILD", 2: the text below
//   length byte  and that many bytes of the parameter (mode 2 only; it ends at a NUL)
//
// the rest is a recorded terminal session (support/recording.h).
//
// Checks, besides crashes and sanitizer reports:
// - at every wait, the console model's rules and the terminal drawn from it, as in the editor's
//   fuzzer (support/fuzz_device.h);
// - only a file shorter than a picture ends the run, with error 100 and its report;
// - the grid is empty or holds the first 2000 bytes of BILD.ZKR;
// - while the picture waits for its key, each canvas cell shows the glyph and colour that
//   DecodeCell gives for its code, or stays blank, and row 1, row 25 and column 80 are blank;
// - after the key the screen is blank, but for the farewell when there was no parameter.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/halts.h"
#include "console/testing/scripted_device.h"
#include "fuzz/support/fuzz_device.h"
#include "fuzz/support/picture_recipe.h"
#include "fuzz/support/require.h"
#include "fuzz/support/scratch_directory.h"
#include "picture/cell.h"
#include "picture/io_errors.h"
#include "picture/testing/io_result.h"
#include "tests/support/scoped_attach.h"
#include "viewer/viewer.h"

namespace {

using fuzz::Require;

constexpr const char* kFileName = "BILD.ZKR";

// The command line the input asks for: the program's name and at most one parameter, or
// --file with the picture's whole name (a first byte of 4, 10, 16, ...).
std::vector<std::string> TakeCommandLine(std::string_view& input) {
  std::vector<std::string> arguments = {"Zellzeig"};
  const auto take = [&input]() -> std::uint8_t {
    if (input.empty()) return 0;
    const auto byte = static_cast<std::uint8_t>(input.front());
    input.remove_prefix(1);
    return byte;
  };
  const std::uint8_t first = take();
  const std::uint8_t mode = first % 3;
  if (mode == 1 && first / 3 % 2 == 1) {
    arguments.insert(arguments.end(), {"--file", kFileName});
  } else if (mode == 1) {
    arguments.emplace_back("BILD");
  }
  if (mode == 2) {
    const std::size_t length = std::min<std::size_t>(take(), input.size());
    std::string parameter(input.substr(0, length));
    input.remove_prefix(length);
    parameter = parameter.substr(0, parameter.find('\0'));
    for (char& ch : parameter) {
      if (ch == '/') ch = '_';
    }
    arguments.push_back(parameter);
  }
  return arguments;
}

bool Blank(const console::Cell& cell) {
  return cell.ch == ' ';
}

// The picture as the viewer must show it while it waits for the key.
void CheckShownPicture(const picture::Picture25& grid) {
  const console::Model& screen = console::Screen();
  for (int column = 1; column <= console::kColumns; ++column) {
    for (int row = 1; row <= 25; ++row) {
      const console::Cell& cell = screen.At(column, row);
      if (column == console::kColumns || row == 1 || row == 25) {
        Require(Blank(cell), "row 1, row 25 and column 80 stay blank");
        continue;
      }
      const picture::DecodedCell decoded = picture::DecodeCell(grid.At(column, row));
      if (decoded.glyph == ' ') {
        Require(Blank(cell), "an empty cell stays blank");
        continue;
      }
      const std::uint8_t attr = console::AttributeOf(decoded.colour, 0, decoded.colour > 15);
      Require(cell.ch == decoded.glyph && cell.attr == attr,
              "a cell shows the glyph and colour of its code");
    }
  }
}

void CheckEnd(bool with_parameter) {
  const console::Model& screen = console::Screen();
  for (int row = with_parameter ? 1 : 3; row <= screen.Rows(); ++row) {
    for (int column = 1; column <= console::kColumns; ++column) {
      Require(Blank(screen.At(column, row)), "the screen is blank after the key");
    }
  }
}

// The viewer keeps its grid for the whole process, as it runs once: a display of a missing file
// empties it before the next input.
void EmptyTheGrid() {
  console::ScriptedDevice key;
  key.Keys("x");
  const zktest::ScopedAttach attached(key);
  viewer::ShowPicture("");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::KeepArtifactsInStartDirectory(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  fuzz::ScratchDirectory& directory = fuzz::ScratchDirectory::Get();
  directory.Enter();
  EmptyTheGrid();
  const auto recipes = fuzz::TakePictureRecipes(input, 1);
  std::string file;
  if (!recipes.empty()) {
    file = fuzz::PictureBytes(recipes.front());
    directory.Write(kFileName, file);
  }
  const std::vector<std::string> arguments = TakeCommandLine(input);
  std::vector<const char*> argv;
  argv.reserve(arguments.size());
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  viewer::SetCommandLine(static_cast<int>(argv.size()), argv.data());

  fuzz::FuzzDevice device(fuzz::DecodeRecording(input, true));
  const zktest::ScopedAttach attached(device);
  picture::TakeIoResult();
  bool ended = false;
  try {
    viewer::Run();
    ended = true;
  } catch (const console::ScriptExhausted&) {
    Require(device.StepsLeft() == 0, "the run ends only when the script does");
  } catch (const console::IoHalt& halt) {
    Require(halt.number == 100 && !recipes.empty() && file.size() < 2000,
            "only a file shorter than a picture ends the run");
    Require(halt.report == picture::RuntimeErrorReport(100, 0x0001, 0x0034),
            "a short file gives its report");
  }
  const picture::Picture25& grid = viewer::DisplayGrid();
  const std::string shown(grid.bytes.begin(), grid.bytes.end());
  const bool empty = shown == std::string(shown.size(), '\0');
  const bool displayed = file.size() >= 2000 && shown == file.substr(0, 2000);
  Require(empty || displayed, "the grid is empty or the file's first 2000 bytes");
  if (!ended && displayed && !empty && device.LastWaitUnread()) {
    CheckShownPicture(grid);
  }
  if (ended) CheckEnd(arguments.size() > 1 && !arguments[1].empty());
  device.CheckTerminal(console::Screen());
  directory.Leave();
  return 0;
}

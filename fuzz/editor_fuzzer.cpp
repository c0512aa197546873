// Fuzzes the whole editor on the scripted device. The input's first bytes describe up to three
// picture files, A.ZKR, B.ZKR and C.ZKR, placed in a scratch directory (support/picture_recipe.h);
// the rest is a recorded terminal session (support/recording.h): keys, pastes, mouse reports in
// SGR and legacy form, pauses and terminal size changes.
//
// Checks, besides crashes and sanitizer reports:
// - at every wait, the console model's rules, and that the terminal the renderer draws on
//   shows the model without drawing outside itself (support/fuzz_device.h);
// - the run ends only at the quit field or when the script is used up, and no file step fails:
//   a typed '/' arrives as '_', so every name stays in the directory, where every file may be
//   written;
// - every byte of both grids is 0, a code that EncodeCell gives for a pattern 1 to 12 and a
//   colour 1 to 15, or a byte of one of the placed files: loading copies file bytes, and all
//   the editor writes to files is grid bytes, so no other value can come in;
// - the pen holds a colour 1 to 15 and a selector 1 to 12, its pattern is that of its glyph, and
//   the picture name has at most 8 characters;
// - after the run and the rescue that an abnormal end brings, every file the editor wrote is a
//   whole picture of the layout's size, and no temporary file of a save is left.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/halts.h"
#include "editor/editor.h"
#include "fuzz/support/fuzz_device.h"
#include "fuzz/support/picture_recipe.h"
#include "fuzz/support/require.h"
#include "fuzz/support/scratch_directory.h"
#include "picture/cell.h"
#include "picture/testing/io_result.h"
#include "tests/support/scoped_attach.h"

namespace {

using fuzz::Require;

constexpr std::array<const char*, 3> kFileNames = {"A.ZKR", "B.ZKR", "C.ZKR"};

// The values a grid cell may hold: 0, what a pen paints, and the bytes of the placed files.
std::array<bool, 256> AllowedCodes(const fuzz::ScratchDirectory& directory) {
  std::array<bool, 256> allowed{};
  allowed[0] = true;
  for (int pattern = 1; pattern <= picture::kPatterns; ++pattern) {
    for (int colour = 1; colour <= 15; ++colour)
      allowed[picture::EncodeCell(pattern, colour)] = true;
  }
  for (const auto& [name, bytes] : directory.Files()) {
    for (const char byte : bytes) allowed[static_cast<std::uint8_t>(byte)] = true;
  }
  return allowed;
}

template <typename Grid>
void CheckGrid(const Grid& grid, const std::array<bool, 256>& allowed) {
  for (const picture::CellCode code : grid.bytes) {
    Require(allowed[code], "a grid cell holds a code that no pen paints and no file held");
  }
}

void CheckState() {
  const editor::EditorState& state = editor::State;
  Require(state.ScreenRows == 0 || state.ScreenRows == 25 || state.ScreenRows == 50,
          "the layout has 25 or 50 rows");
  Require(state.PenColour >= 1 && state.PenColour <= 15, "the pen colour is 1 to 15");
  Require(state.PenSelector >= 1 && state.PenSelector <= picture::kPatterns,
          "the pattern selector is 1 to 12");
  Require(state.PenPattern >= 1 && state.PenPattern <= picture::kPatterns &&
              state.PenPattern == picture::PatternOfGlyph(state.PenGlyph),
          "the pen's pattern is the one of its glyph");
  Require(state.PictureName.size() <= 8, "the picture name has at most 8 characters");
}

// Rescues the picture as an abnormal end does, and checks the line and the file it names.
void RescueAndCheck() {
  const std::string line = editor::Rescue();
  if (line.empty()) return;
  const std::string prefix = "Zellkram: picture rescued to ";
  Require(line.rfind(prefix, 0) == 0, "the rescue succeeds in the scratch directory");
  const auto files = fuzz::ScratchDirectory::Get().Files();
  const auto file = files.find(line.substr(prefix.size()));
  Require(file != files.end(), "the rescue file exists");
  const std::span<const picture::CellCode> grid = editor::LayoutBytes();
  Require(file->second == std::string(grid.begin(), grid.end()), "the rescue file is the picture");
}

void CheckFiles(const std::map<std::string, std::string>& placed) {
  const std::size_t picture_size = editor::State.HighRes == 1 ? 4000 : 2000;
  for (const auto& [name, bytes] : fuzz::ScratchDirectory::Get().Files()) {
    Require(name.rfind(".zk-save-", 0) != 0, "no temporary file of a save is left");
    const auto original = placed.find(name);
    if (original != placed.end() && original->second == bytes) continue;
    Require(bytes.size() == picture_size, "every file the editor wrote is a whole picture");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::KeepArtifactsInStartDirectory(argc, argv);
  // The rescue line is checked in English, whatever the locale the fuzzer was started in.
  ::setenv("LC_ALL", "C.UTF-8", 1);
  ::unsetenv("LANGUAGE");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  fuzz::ScratchDirectory& directory = fuzz::ScratchDirectory::Get();
  directory.Enter();
  const auto recipes = fuzz::TakePictureRecipes(input, kFileNames.size());
  for (std::size_t i = 0; i < recipes.size(); ++i) {
    directory.Write(kFileNames[i], fuzz::PictureBytes(recipes[i]));
  }
  const std::map<std::string, std::string> placed = directory.Files();
  const std::array<bool, 256> allowed = AllowedCodes(directory);

  fuzz::FuzzDevice device(fuzz::DecodeRecording(input, true));
  const zktest::ScopedAttach attached(device);
  picture::TakeIoResult();
  bool quit = false;
  try {
    editor::Run();
    quit = true;
  } catch (const console::ScriptExhausted&) {
    Require(device.StepsLeft() == 0, "the run ends only when the script does");
  } catch (const console::IoHalt& halt) {
    std::fprintf(stderr, "%s", halt.report.c_str());
    Require(false, "no file step fails");
  }
  CheckGrid(editor::State.Picture25, allowed);
  CheckGrid(editor::State.Picture50, allowed);
  CheckState();
  device.CheckTerminal(console::Screen());
  if (quit) {
    Require(editor::State.QuitRequested, "the editor ends only at the quit field");
  } else {
    RescueAndCheck();
  }
  CheckFiles(placed);
  directory.Leave();
  return 0;
}

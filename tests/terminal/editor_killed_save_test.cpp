// The editor binary in a pseudo-terminal, killed with SIGKILL at random moments while it saves
// one picture over and over: the file must always hold a whole picture, one that was saved, and
// no file of a killed save may stay in the directory once the next save has run.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/pty_session.h"
#include "tests/support/temporary_directory.h"
#include "tests/terminal/editor_steps.h"

namespace {

using namespace std::chrono_literals;
using zkterm::ChooseLayout;
using zkterm::EditorOptions;
using zkterm::Session;
using zktest::TemporaryDirectory;

constexpr char kPaintedCode = 27;  // the pen at the start: full block, colour 7
constexpr int kSteps = 40;         // paint-and-save steps written ahead in each run

struct Cell {
  int column;
  int row;
};

// ZK_KILL_RUNS=200 repeats it for a measurement and prints what each kill found.
int KillRuns() {
  const char* runs = std::getenv("ZK_KILL_RUNS");
  return runs != nullptr && std::atoi(runs) > 0 ? std::atoi(runs) : 6;
}

// Every entry of the directory but the picture.
std::vector<std::string> OthersIn(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name != "K.ZKR") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// True while the stopped process holds a file of a save open: an unnamed one (shown as
// deleted) or one of the directory's.
bool HoldsASaveOpen(pid_t pid, const std::filesystem::path& directory) {
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (target.starts_with(directory.string() + "/") && target != directory.string()) return true;
  }
  return false;
}

// The grid after the first `painted` cells of `order`, in a layout of `rows` rows.
std::string GridAfter(const std::vector<Cell>& order, int painted, int rows) {
  std::string grid(static_cast<std::size_t>(80 * rows), '\0');
  for (int i = 0; i < painted; ++i) {
    const Cell& cell = order[static_cast<std::size_t>(i)];
    grid[static_cast<std::size_t>((cell.column - 1) * rows + (cell.row - 1))] = kPaintedCode;
  }
  return grid;
}

// True when `file` is a whole picture that one of the runs saved: in either layout, the grid
// after some number of painted cells.
bool IsASavedPicture(const std::optional<std::string>& file, const std::vector<Cell>& order) {
  if (!file) return false;
  for (const int rows : {25, 50}) {
    if (file->size() != static_cast<std::size_t>(80 * rows)) continue;
    for (int painted = 1; painted <= kSteps; ++painted) {
      if (*file == GridAfter(order, painted, rows)) return true;
    }
  }
  return false;
}

// One step: paint the next cell, then save under the name K through the save field.
std::string PaintAndSave(const Cell& cell, int bottom) {
  std::string step;
  step += Session::SgrMouse(35, cell.column, cell.row, false);
  step += Session::SgrMouse(0, cell.column, cell.row, false);
  step += Session::SgrMouse(0, cell.column, cell.row, true);
  step += Session::SgrMouse(35, zkterm::kSaveColumn, bottom, false);
  step += Session::SgrMouse(0, zkterm::kSaveColumn, bottom, false);
  step += Session::SgrMouse(0, zkterm::kSaveColumn, bottom, true);
  step += "K\r";
  return step;
}

TEST(EditorKilledSave, KeepsThePictureWholeAndLeavesNoFileBehind) {
  // The cells in a shuffled order, so that a file mixed of two saves is no saved picture.
  std::vector<Cell> order;
  order.reserve(kSteps);
  for (int i = 0; i < kSteps; ++i) order.push_back({3 + (i * 7) % 75, 2 + (i * 5) % 22});
  std::mt19937 random(20261222);
  std::shuffle(order.begin(), order.end(), random);

  TemporaryDirectory dir;
  const int runs = KillRuns();
  int whole = 0;
  int during_a_save = 0;
  int left_by_a_kill = 0;
  int left_after_the_next_save = 0;
  for (int run = 0; run < runs; ++run) {
    // Both layouts, so that a 4000-byte save replaces a 2000-byte picture and back.
    const int rows = run % 2 == 0 ? 25 : 50;
    Session s(EditorOptions(dir, 80, rows));
    ASSERT_TRUE(s.started()) << s.error();
    ASSERT_TRUE(ChooseLayout(s, rows == 25 ? '2' : '1')) << s.Screen().ScreenText();
    const auto first_sent = std::chrono::steady_clock::now();
    s.Send(PaintAndSave(order[0], rows));
    ASSERT_TRUE(s.WaitForText(rows, "K.ZKR")) << s.Screen().RowText(rows);
    const auto one_step = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - first_sent);
    // The first save of this run has removed what killed saves left.
    const std::vector<std::string> stale = OthersIn(dir.path());
    left_after_the_next_save += static_cast<int>(stale.size());
    for (const std::string& name : stale) ADD_FAILURE() << "run " << run << ": " << name;

    std::string steps;
    for (int i = 1; i < kSteps; ++i)
      steps += PaintAndSave(order[static_cast<std::size_t>(i)], rows);
    s.Send(steps);
    // A moment within the time the steps take, as far as the first one tells.
    std::uniform_int_distribution<long> delay_us(0, one_step.count() * (kSteps - 1));
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    // Stopped first, to see whether a save was under way; killed where it stopped.
    s.Kill(SIGSTOP);
    ASSERT_TRUE(s.WaitStopped(true));
    const bool in_a_save = HoldsASaveOpen(s.pid(), dir.path());
    if (in_a_save) ++during_a_save;
    s.Kill(SIGKILL);
    const auto status = s.WaitExitWithoutReading();
    ASSERT_TRUE(status.has_value()) << "run " << run << ": SIGKILL did not end the editor";
    ASSERT_TRUE(status->signalled && status->signal == SIGKILL)
        << "run " << run << ": exit " << status->code << " signal " << status->signal;

    const std::optional<std::string> file = zktest::ReadFile(dir / "K.ZKR");
    const bool saved = IsASavedPicture(file, order);
    EXPECT_TRUE(saved) << "run " << run << ": " << (file ? file->size() : 0) << " bytes";
    if (saved) ++whole;
    const std::vector<std::string> left = OthersIn(dir.path());
    left_by_a_kill += static_cast<int>(left.size());
    if (runs > 6) {
      std::string names;
      for (const std::string& name : left) names += " " + name;
      std::printf("run %d: %d rows, killed %s a save, %zu bytes%s, %zu files left%s\n", run, rows,
                  in_a_save ? "during" : "outside", file ? file->size() : 0,
                  saved ? "" : " NOT A SAVED PICTURE", left.size(), names.c_str());
    }
  }
  // One more save removes what the last kill left.
  {
    Session s(EditorOptions(dir));
    ASSERT_TRUE(s.started()) << s.error();
    ASSERT_TRUE(ChooseLayout(s, '2')) << s.Screen().ScreenText();
    s.Send(PaintAndSave(order[0], 25));
    ASSERT_TRUE(s.WaitForText(25, "K.ZKR")) << s.Screen().RowText(25);
    left_after_the_next_save += static_cast<int>(OthersIn(dir.path()).size());
    EXPECT_EQ(OthersIn(dir.path()), std::vector<std::string>{});
    EXPECT_TRUE(zkterm::Quit(s));
  }
  std::printf(
      "%d kills (%d during a save): picture whole %d times, %d files left by a kill, %d after "
      "the next save\n",
      runs, during_a_save, whole, left_by_a_kill, left_after_the_next_save);
}

}  // namespace

// The viewer's desktop entry as a file manager runs it: its Exec line split by the entry's
// quoting rules, %f filled in with a picture's full path, and the real viewer in a pseudo-terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/pty_session.h"
#include "tests/support/temporary_directory.h"

namespace {

using zkterm::Session;
using zktest::TemporaryDirectory;

// The value of the Exec key in the entry's [Desktop Entry] group; empty when there is none.
std::string ExecLine(const std::string& entry) {
  std::istringstream lines(entry);
  std::string line;
  bool in_main_group = false;
  while (std::getline(lines, line)) {
    if (line.starts_with('[')) in_main_group = line == "[Desktop Entry]";
    if (in_main_group && line.starts_with("Exec=")) return line.substr(5);
  }
  return "";
}

// The Exec line's arguments as a launcher makes them: words split at blanks, double-quoted words
// with their backslash escapes undone, %f replaced by `file` as one argument, %% by %, and every
// other field code dropped.
std::vector<std::string> ExpandExec(const std::string& exec, const std::string& file) {
  std::vector<std::string> arguments;
  std::string word;
  bool in_word = false;
  bool quoted = false;
  for (std::size_t at = 0; at < exec.size(); ++at) {
    const char ch = exec[at];
    if (quoted) {
      if (ch == '"') {
        quoted = false;
      } else if (ch == '\\' && at + 1 < exec.size()) {
        word += exec[++at];
      } else {
        word += ch;
      }
      continue;
    }
    if (ch == ' ') {
      if (in_word) arguments.push_back(word);
      word.clear();
      in_word = false;
      continue;
    }
    in_word = true;
    if (ch == '"') {
      quoted = true;
    } else if (ch == '%' && at + 1 < exec.size()) {
      const char code = exec[++at];
      if (code == 'f') word += file;
      if (code == '%') word += '%';
    } else {
      word += ch;
    }
  }
  if (in_word) arguments.push_back(word);
  return arguments;
}

TEST(DesktopEntryExec, QuotingAndFieldCodes) {
  EXPECT_EQ(ExpandExec("Zellzeig --file %f", "/a b/C.ZKR"),
            (std::vector<std::string>{"Zellzeig", "--file", "/a b/C.ZKR"}));
  EXPECT_EQ(ExpandExec("\"a \\\"b\\\"\"  %u%% x", "f"),
            (std::vector<std::string>{"a \"b\"", "%", "x"}));
}

// Opened from a file manager: the full path of a picture in a folder with blanks, in a working
// directory of its own, shows the picture; a key ends the viewer with nothing left on the screen.
TEST(DesktopEntryExec, ViewerShowsPictureByItsFullPath) {
  const auto entry = zktest::ReadFile(ZK_DESKTOP_DIR "/example.zellkram.Zellzeig.desktop");
  ASSERT_TRUE(entry.has_value());
  TemporaryDirectory home;
  const std::filesystem::path folder = home.path() / "Meine Bilder" / "Ferien im Gebirge";
  std::filesystem::create_directories(folder);
  const std::filesystem::path picture = folder / "Berg Hütte.ZKR";
  std::string bytes(2000, '\0');
  bytes[25 * 1 + 1] = 35;            // cell (2, 2): a white full block
  bytes[25 * 78 + 23] = 20 * 3 + 1;  // cell (79, 24): a blue medium shade
  zktest::WriteFile(picture, bytes);

  std::vector<std::string> arguments = ExpandExec(ExecLine(*entry), picture.string());
  ASSERT_GE(arguments.size(), 2u) << ExecLine(*entry);
  EXPECT_EQ(arguments.front(), "Zellzeig");
  arguments.front() = ZK_VIEWER_BINARY;
  zkterm::SessionOptions options = zkterm::TerminalOptions(ZK_VIEWER_BINARY, home.path());
  options.argv = arguments;
  Session viewer(options);
  ASSERT_TRUE(viewer.started()) << viewer.error();
  ASSERT_TRUE(viewer.WaitUntil([&] {
    return viewer.Screen().Cell(2, 2).ch == U'█' && viewer.Screen().Cell(79, 24).ch == U'▒';
  })) << viewer.Screen().ScreenText();
  EXPECT_EQ(viewer.Screen().Cell(2, 2).fg_rgb, zkterm::Vga(15));
  EXPECT_EQ(viewer.Screen().Cell(79, 24).fg_rgb, zkterm::Vga(1));
  viewer.Send("x");
  const auto status = viewer.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(viewer.Screen().ScreenText().find_first_not_of(" \n"), std::string::npos)
      << viewer.Screen().ScreenText();
}

// Without a path the viewer says what it needs and ends at once, without a terminal.
TEST(DesktopEntryExec, FileOptionWithoutPathIsAUsageError) {
  TemporaryDirectory dir;
  zkterm::SessionOptions options;
  options.argv = {ZK_VIEWER_BINARY, "--file"};
  options.directory = dir.path();
  options.controlling_terminal = false;
  options.stdout_file = dir / "out";
  options.stderr_file = dir / "err";
  Session viewer(options);
  ASSERT_TRUE(viewer.started()) << viewer.error();
  const auto status = viewer.WaitExit();
  ASSERT_TRUE(status.has_value() && status->exited);
  EXPECT_EQ(status->code, 64);
  EXPECT_EQ(zktest::ReadFile(dir / "out").value_or("?"), "");
  EXPECT_EQ(zktest::ReadFile(dir / "err").value_or(""),
            "Zellzeig: --file needs the path of a picture file\n");
}

}  // namespace

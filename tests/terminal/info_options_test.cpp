// --help, -h, --version and -V of the three programs, answered on standard output without a
// terminal; every other argument of Zellkram and Zellzeig keeps its old meaning.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/files.h"
#include "tests/support/pty_session.h"
#include "tests/support/temporary_directory.h"

namespace {

using zkterm::Session;
using zktest::TemporaryDirectory;

struct ProgramCase {
  const char* name;
  const char* binary;
  const char* program;
  const char* usage_start;
};

class InfoOptions : public ::testing::TestWithParam<ProgramCase> {
 protected:
  // Runs the program with one argument and no terminal at all; gives its exit code.
  int RunWithout(const std::string& argument) {
    zkterm::SessionOptions options;
    options.argv = {GetParam().binary, argument};
    options.directory = dir_.path();
    options.controlling_terminal = false;
    options.stdout_file = dir_ / "out";
    options.stderr_file = dir_ / "err";
    Session session(options);
    EXPECT_TRUE(session.started()) << session.error();
    const auto status = session.WaitExit();
    EXPECT_TRUE(status.has_value() && status->exited);
    return status.has_value() ? status->code : -1;
  }
  std::string Out() { return zktest::ReadFile(dir_ / "out").value_or(""); }
  std::string Err() { return zktest::ReadFile(dir_ / "err").value_or(""); }

  TemporaryDirectory dir_;
};

TEST_P(InfoOptions, UsageAndVersionOnStandardOutput) {
  const ProgramCase& c = GetParam();
  for (const char* option : {"--help", "-h"}) {
    EXPECT_EQ(RunWithout(option), 0) << option;
    EXPECT_EQ(Out().rfind(c.usage_start, 0), 0u) << option << ":\n" << Out();
    EXPECT_NE(Out().find("-V, --version"), std::string::npos);
    EXPECT_EQ(Err(), "");
  }
  for (const char* option : {"--version", "-V"}) {
    EXPECT_EQ(RunWithout(option), 0) << option;
    EXPECT_EQ(Out(), std::string(c.program) + " " ZK_VERSION "\n");
    EXPECT_EQ(Err(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, InfoOptions,
    ::testing::Values(ProgramCase{"Zellkram", ZK_EDITOR_BINARY, "Zellkram", "Usage: Zellkram\n"},
                      ProgramCase{"Zellzeig", ZK_VIEWER_BINARY, "Zellzeig",
                                  "Usage: Zellzeig [SourceFile]\n"},
                      ProgramCase{"Zellwandel", ZK_CONVERTER_BINARY, "Zellwandel",
                                  "Usage: Zellwandel [OPTION]... PICTURE.ZKR...\n"}),
    [](const ::testing::TestParamInfo<ProgramCase>& param_info) {
      return std::string(param_info.param.name);
    });

// A picture named like the option is shown when given with its directory.
TEST(InfoOptionsViewer, PictureNamedLikeTheOptionIsShownWithItsPath) {
  TemporaryDirectory dir;
  std::string picture(2000, '\0');
  picture[25 + 1] = 35;  // cell (2, 2): a white full block
  zktest::WriteFile(dir / "--help.ZKR", picture);
  zkterm::SessionOptions options = zkterm::TerminalOptions(ZK_VIEWER_BINARY, dir.path());
  options.argv.emplace_back("./--help");
  Session viewer(options);
  ASSERT_TRUE(viewer.started()) << viewer.error();
  EXPECT_TRUE(viewer.WaitUntil([&] { return viewer.Screen().Cell(2, 2).ch == U'█'; }))
      << viewer.Screen().ScreenText();
  EXPECT_EQ(viewer.Screen().Cell(2, 2).fg_rgb, zkterm::Vga(15));
  viewer.Send("x");
  const auto status = viewer.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);
}

// Zellkram still ignores any other argument: it asks for the layout as ever.
TEST(InfoOptionsEditor, OtherArgumentsAreIgnored) {
  TemporaryDirectory dir;
  for (const char* argument : {"--hilfe", "-x", "BILD", "--help=yes"}) {
    zkterm::SessionOptions options = zkterm::TerminalOptions(ZK_EDITOR_BINARY, dir.path());
    options.argv.emplace_back(argument);
    Session editor(options);
    ASSERT_TRUE(editor.started()) << editor.error();
    EXPECT_TRUE(editor.WaitForText(0, "Ihre Wahl:")) << argument << "\n"
                                                     << editor.Screen().ScreenText();
    editor.Send("\x03");
    ASSERT_TRUE(editor.WaitExit().has_value()) << argument;
  }
}

}  // namespace

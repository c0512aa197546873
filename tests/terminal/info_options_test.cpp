// --help, -h, --version and -V of the three programs, answered on standard output without a
// terminal; every other argument of Zellkram and Zellzeig keeps its old meaning.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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
  const char* german_start;  // in a German locale
};

class InfoOptions : public ::testing::TestWithParam<ProgramCase> {
 protected:
  // Runs the program with one argument and no terminal at all, in the locale that `env` sets
  // (English by default); gives its exit code.
  int RunWithout(const std::string& argument,
                 std::vector<std::string> env = {"LC_ALL=C.UTF-8", "LANGUAGE="}) {
    zkterm::SessionOptions options;
    options.env = std::move(env);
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

// The help follows the locale as gettext's texts do: German for a German one (LC_ALL before
// LC_MESSAGES before LANG, and LANGUAGE's list before them unless the locale is C), English
// otherwise.
TEST_P(InfoOptions, HelpFollowsTheLocale) {
  const ProgramCase& c = GetParam();
  const struct {
    std::vector<std::string> env;
    bool german;
  } cases[] = {
      {{"LC_ALL=", "LC_MESSAGES=", "LANG=de_DE.UTF-8", "LANGUAGE="}, true},
      {{"LC_ALL=de_AT.UTF-8", "LC_MESSAGES=en_US.UTF-8", "LANG=en_GB", "LANGUAGE="}, true},
      {{"LC_ALL=", "LC_MESSAGES=en_US.UTF-8", "LANG=de_DE.UTF-8", "LANGUAGE="}, false},
      {{"LC_ALL=", "LC_MESSAGES=", "LANG=en_US.UTF-8", "LANGUAGE=fr:de_CH"}, true},
      {{"LC_ALL=", "LC_MESSAGES=", "LANG=de_DE.UTF-8", "LANGUAGE=en"}, false},
      {{"LC_ALL=C", "LC_MESSAGES=", "LANG=", "LANGUAGE=de"}, false},
      {{"LC_ALL=", "LC_MESSAGES=", "LANG=fr_FR.UTF-8", "LANGUAGE="}, false},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.env[0] + " " + one.env[1] + " " + one.env[2] + " " + one.env[3]);
    EXPECT_EQ(RunWithout("--help", one.env), 0);
    EXPECT_EQ(Out().rfind(one.german ? c.german_start : c.usage_start, 0), 0u) << Out();
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, InfoOptions,
                         ::testing::Values(ProgramCase{"Zellkram", ZK_EDITOR_BINARY, "Zellkram",
                                                       "Usage: Zellkram\n", "Aufruf: Zellkram\n"},
                                           ProgramCase{"Zellzeig", ZK_VIEWER_BINARY, "Zellzeig",
                                                       "Usage: Zellzeig [SourceFile]\n",
                                                       "Aufruf: Zellzeig [SourceFile]\n"},
                                           ProgramCase{
                                               "Zellwandel", ZK_CONVERTER_BINARY, "Zellwandel",
                                               "Usage: Zellwandel [OPTION]... PICTURE.ZKR...\n",
                                               "Aufruf: Zellwandel [OPTION]... BILD.ZKR...\n"}),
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

// Zellzeig [SourceFile] or Zellzeig --file PATH: shows a picture file until a key is pressed.
#include <unistd.h>

#include <string_view>

#include "console/info_options.h"
#include "console/program.h"
#include "viewer/viewer.h"

namespace {

constexpr const char* kUsage =
    "Usage: Zellzeig [SourceFile]\n"
    "   or: Zellzeig --file PATH\n"
    "Shows the picture SourceFile.ZKR (the name is given without the extension) on the top 25\n"
    "rows of the terminal until a key is pressed. Without SourceFile it asks for the name.\n"
    "Further arguments are ignored. A picture whose name is one of the options below is given\n"
    "with its directory, e.g. ./--help.\n"
    "\n"
    "      --file PATH  show the picture file PATH, named whole with its extension (as a file\n"
    "                   manager passes it)\n"
    "  -h, --help       show this help and exit\n"
    "  -V, --version    show the version and exit\n"
    "\n"
    "The manual: man zellzeig\n";

// The exit code of a command line the viewer cannot follow (EX_USAGE of sysexits, as 70 for an
// internal failure is its EX_SOFTWARE); 2 is taken by the report of a missing file.
constexpr int kUsageError = 64;

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = console::AnswerInfoOption(argc, argv, "Zellzeig", kUsage)) {
    return *answered;
  }
  if (!viewer::SetCommandLine(argc, argv)) {
    static constexpr std::string_view kMissingPath =
        "Zellzeig: --file needs the path of a picture file\n";
    if (::write(STDERR_FILENO, kMissingPath.data(), kMissingPath.size()) < 0) {
      // Nothing is left to tell the user with.
    }
    return kUsageError;
  }
  return console::RunOnTerminal({"Zellzeig", false, 25}, viewer::Run);
}

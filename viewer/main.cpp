// Zellzeig [SourceFile]: shows a picture file until a key is pressed.
#include "console/info_options.h"
#include "console/program.h"
#include "viewer/viewer.h"

namespace {

constexpr const char* kUsage =
    "Usage: Zellzeig [SourceFile]\n"
    "Shows the picture SourceFile.ZKR (the name is given without the extension) on the top 25\n"
    "rows of the terminal until a key is pressed. Without SourceFile it asks for the name.\n"
    "Further arguments are ignored. A picture whose name is one of the options below is given\n"
    "with its directory, e.g. ./--help.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "The manual: man zellzeig\n";

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = console::AnswerInfoOption(argc, argv, "Zellzeig", kUsage)) {
    return *answered;
  }
  viewer::SetCommandLine(argc, argv);
  return console::RunOnTerminal({"Zellzeig", false, 25}, viewer::Run);
}

// Zellkram: paints pictures out of coloured text characters with the mouse.
#include "console/info_options.h"
#include "console/program.h"
#include "editor/editor.h"

namespace {

constexpr const char* kUsage =
    "Usage: Zellkram\n"
    "Paints pictures out of coloured code page 437 characters with the mouse, on an emulated PC\n"
    "text screen of 80 x 25 or 80 x 50 cells, and saves them as NAME.ZKR in the current\n"
    "directory. It first asks for the layout (1: 80 x 50, 2: 80 x 25) and is then driven by the\n"
    "mouse; its user interface speaks German. Other arguments are ignored.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "The manual: man zellkram\n";

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = console::AnswerInfoOption(argc, argv, "Zellkram", kUsage)) {
    return *answered;
  }
  return console::RunOnTerminal({"Zellkram", true, 25}, editor::Run, editor::Rescue);
}

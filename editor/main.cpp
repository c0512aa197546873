// Zellkram: paints pictures out of coloured text characters with the mouse.
#include "console/info_options.h"
#include "console/message_language.h"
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

constexpr const char* kUsageGerman =
    "Aufruf: Zellkram\n"
    "Malt mit der Maus Bilder aus farbigen Zeichen der Codepage 437 auf einem nachgebildeten\n"
    "PC-Textbildschirm von 80 x 25 oder 80 x 50 Zellen und speichert sie als NAME.ZKR im\n"
    "aktuellen Verzeichnis. Es fragt zuerst nach der Aufteilung (1: 80 x 50, 2: 80 x 25) und\n"
    "wird dann mit der Maus bedient; seine Oberfläche spricht Deutsch. Andere Argumente werden\n"
    "nicht beachtet.\n"
    "\n"
    "  -h, --help     diese Hilfe zeigen und beenden\n"
    "  -V, --version  die Version zeigen und beenden\n"
    "\n"
    "Das Handbuch: man zellkram\n";

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = console::AnswerInfoOption(argc, argv, "Zellkram",
                                                      console::InLanguage(kUsage, kUsageGerman))) {
    return *answered;
  }
  return console::RunOnTerminal({"Zellkram", true, 25}, editor::Run, editor::Rescue);
}

// Zellzeig [SourceFile] or Zellzeig --file PATH: shows a picture file until a key is pressed.
#include <unistd.h>

#include <string_view>

#include "console/info_options.h"
#include "console/message_language.h"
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

constexpr const char* kUsageGerman =
    "Aufruf: Zellzeig [SourceFile]\n"
    "  oder: Zellzeig --file PFAD\n"
    "Zeigt das Bild SourceFile.ZKR (der Name wird ohne die Erweiterung angegeben) in den oberen\n"
    "25 Zeilen des Terminals, bis eine Taste gedrückt wird. Ohne SourceFile fragt es nach dem\n"
    "Namen. Weitere Argumente werden nicht beachtet. Ein Bild, dessen Name eine der Optionen\n"
    "unten ist, wird mit seinem Verzeichnis angegeben, z. B. ./--help.\n"
    "\n"
    "      --file PFAD  die Bilddatei PFAD zeigen, ganz mit ihrer Erweiterung angegeben (wie\n"
    "                   ein Dateimanager sie übergibt)\n"
    "  -h, --help       diese Hilfe zeigen und beenden\n"
    "  -V, --version    die Version zeigen und beenden\n"
    "\n"
    "Das Handbuch: man zellzeig\n";

// The exit code of a command line the viewer cannot follow (EX_USAGE of sysexits, as 70 for an
// internal failure is its EX_SOFTWARE); 2 is taken by the report of a missing file.
constexpr int kUsageError = 64;

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = console::AnswerInfoOption(argc, argv, "Zellzeig",
                                                      console::InLanguage(kUsage, kUsageGerman))) {
    return *answered;
  }
  if (!viewer::SetCommandLine(argc, argv)) {
    const std::string_view missing_path =
        console::InLanguage("Zellzeig: --file needs the path of a picture file\n",
                            "Zellzeig: --file braucht den Pfad einer Bilddatei\n");
    if (::write(STDERR_FILENO, missing_path.data(), missing_path.size()) < 0) {
      // Nothing is left to tell the user with.
    }
    return kUsageError;
  }
  return console::RunOnTerminal({"Zellzeig", false, 25}, viewer::Run);
}

// The viewer's main sequence: where the name comes from, the display, the key and the farewell.
#include <optional>
#include <string>

#include "console/console.h"
#include "console/cp437.h"
#include "viewer/viewer.h"

namespace viewer {
namespace {

// The first command-line parameter as given (UTF-8), empty when there is none.
std::string first_parameter;
// The picture file's path after --file (UTF-8, used whole), when that option was given.
std::optional<std::string> file_path;
// The picture name (code page 437), empty at the start of every run.
std::string picture_name;

// True when the program was started with a non-empty first parameter.
bool HasParameter() {
  return !first_parameter.empty();
}

// Writes one UTF-8 literal as code page 437 text, followed by a line end.
void WriteLine(const char* utf8) {
  console::WriteText(console::FromUtf8(utf8));
  console::WriteLineEnd();
}

// Introduces the program, explains its command line and reads the picture name.
void AskForName() {
  WriteLine("Zellzeig " ZK_VERSION " - zeigt ein Zellkram-Bild an");
  WriteLine("");
  WriteLine("  Kommando-Zeilen-Syntax: Zellzeig [SourceFile]");
  WriteLine("   [SourceFile] = Datei, die angezeigt werden soll (keine Erweiterung angeben)");
  console::WriteText(console::FromUtf8("■ Welche Datei soll geladen werden ? "));
  picture_name = console::ReadLine(kMaxNameLength);
}

// Writes the farewell: "Tschüß." on its own line, then the notice with the cursor behind it.
void SayFarewell() {
  WriteLine("Tschüß.");
  console::WriteText(console::FromUtf8("Zellzeig " ZK_VERSION));
}

// Waits until a key is available and leaves it unread, for the shell.
void WaitForKey() {
  while (!console::KeyAvailable()) {
  }
}

}  // namespace

bool SetCommandLine(int argc, const char* const* argv) {
  first_parameter = (argc > 1 && argv[1] != nullptr) ? argv[1] : "";
  file_path.reset();
  if (first_parameter != kFileOption) return true;
  file_path = (argc > 2 && argv[2] != nullptr) ? argv[2] : "";
  return !file_path->empty();
}

void Run() {
  picture_name.clear();
  if (file_path) {
    ShowPictureFile(*file_path);
    WaitForKey();
  } else {
    if (HasParameter()) {
      // A character that code page 437 cannot hold becomes "?", so that such a name is reported
      // as missing rather than shortened into the name of another file.
      picture_name = console::Utf8ToCp437(first_parameter, '?');
      if (picture_name.size() > kMaxNameLength) picture_name.resize(kMaxNameLength);
    } else {
      AskForName();
    }
    if (!picture_name.empty()) {
      ShowPicture(picture_name);
      WaitForKey();
    }
  }
  console::ClearWindow();
  if (!HasParameter()) SayFarewell();
}

}  // namespace viewer

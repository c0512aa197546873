// Zellkram: paints pictures out of coloured text characters with the mouse.
#include "console/program.h"
#include "editor/editor.h"

int main() {
  return console::RunOnTerminal({"Zellkram", true, 25}, editor::Run, editor::Rescue);
}

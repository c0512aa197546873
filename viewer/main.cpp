// Zellzeig [SourceFile]: shows a picture file until a key is pressed.
#include "console/program.h"
#include "viewer/viewer.h"

int main(int argc, char** argv) {
  viewer::SetCommandLine(argc, argv);
  return console::RunOnTerminal({"Zellzeig", false, 25}, viewer::Run);
}

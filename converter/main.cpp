// Zellwandel: converts pictures into ANSI art, coloured text, PNG images and web pages.
#include <string>
#include <vector>

#include "converter/convert.h"

int main(int argc, char** argv) {
  return converter::Main(std::vector<std::string>(argv + 1, argv + argc));
}

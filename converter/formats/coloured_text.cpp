#include "converter/formats/coloured_text.h"

#include <cstdint>

#include "console/cp437.h"
#include "console/renderer.h"
#include "console/sequences.h"

namespace converter {

std::string ColouredText(const Canvas& canvas, console::ColourMode mode) {
  std::string out;
  for (int row = 1; row <= canvas.Rows(); ++row) {
    bool pen_set = false;
    std::uint8_t pen = 0;
    for (int column = 1; column <= Canvas::Columns(); ++column) {
      const console::Cell& cell = canvas.At(column, row);
      // Each cell in exactly its own attribute, blanks too: a terminal that shows blink as a
      // bright background would show a blank in the pen of a blinking cell grey.
      if (!pen_set || cell.attr != pen) {
        out += console::AttributeSgr(cell.attr, mode);
        pen = cell.attr;
        pen_set = true;
      }
      console::AppendUtf8(out, console::Cp437ToUnicode(cell.ch));
    }
    out += console::kResetAttributes;
    out += '\n';
  }
  return out;
}

std::string WriteColouredText(const WriteRequest& request) {
  return ColouredText(request.canvas, request.colours);
}

}  // namespace converter

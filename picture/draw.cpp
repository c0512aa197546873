#include "picture/draw.h"

#include "console/console.h"

namespace picture {

DecodedCell DrawCellAtCursor(console::Model& screen, CellCode code) {
  const DecodedCell decoded = DecodeCell(code);
  if (decoded.glyph != ' ') {
    screen.SetTextColour(decoded.colour);
    screen.WriteChar(decoded.glyph);
  }
  return decoded;
}

DecodedCell DrawCellAtCursor(CellCode code) {
  return DrawCellAtCursor(console::Screen(), code);
}

}  // namespace picture

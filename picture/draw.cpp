#include "picture/draw.h"

#include "console/console.h"

namespace picture {

DecodedCell DrawCellAtCursor(CellCode code) {
  const DecodedCell decoded = DecodeCell(code);
  if (decoded.glyph != ' ') {
    console::SetTextColour(decoded.colour);
    console::WriteChar(decoded.glyph);
  }
  return decoded;
}

}  // namespace picture

// The canvas as one self-contained web page: the picture as text in a monospace block, in VGA
// colours, with the VGA glyphs embedded as a web font and blink as a CSS animation.
#pragma once

#include <string>
#include <string_view>

#include "converter/canvas.h"
#include "converter/cell_glyphs.h"

namespace converter {

// `title` is UTF-8 text. The block is 640 pixels wide and rows x the glyph height high, at the
// page's top left corner; a browser that prefers reduced motion shows blinking cells steadily.
std::string HtmlPage(const Canvas& canvas, const CellGlyphs& glyphs, std::string_view title);

// Text with &, <, > and " written as HTML character references.
std::string EscapeHtml(std::string_view text);

}  // namespace converter

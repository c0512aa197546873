// The canvas as one self-contained web page: the picture as text in a monospace block, in VGA
// colours, with the VGA glyphs embedded as a web font and blink as a CSS animation.
#pragma once

#include <string>
#include <string_view>

#include "converter/canvas/canvas.h"
#include "converter/formats/requests.h"
#include "converter/glyphs/cell_glyphs.h"

namespace converter {

// `title` is UTF-8 text, in which malformed bytes and control characters may come (see
// EscapeHtml). The block is 640 pixels wide and rows x the glyph height high, at the
// page's top left corner; a browser that prefers reduced motion shows blinking cells steadily.
std::string HtmlPage(const Canvas& canvas, const CellGlyphs& glyphs, std::string_view title);

// The writer of the format: the picture's name as the page's title, the glyphs of its layout.
std::string WriteHtml(const WriteRequest& request);

// UTF-8 text as a page can hold it: &, <, > and " as character references, each malformed byte
// as U+FFFD, a C0 control character or DEL as its picture (U+2400 to U+2421: a newline shows as
// U+240A), a C1 control or a noncharacter as U+FFFD.
std::string EscapeHtml(std::string_view text);

}  // namespace converter

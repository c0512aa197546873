// The canvas as one self-contained web page: the picture as text in a monospace block, in VGA
// colours, with the VGA glyphs embedded as a web font and blink as a CSS animation.
#pragma once

#include <string>
#include <string_view>

#include "converter/canvas/canvas.h"
#include "converter/formats/requests.h"
#include "converter/glyphs/cell_glyphs.h"

namespace converter {

// How the block is drawn: the cells' width in pixels (8, or 9 in the VGA's 9-dot text mode), and
// whether it is stretched to 1.2 times its height as the PC's 4:3 monitor showed it.
struct PageLook {
  int cell_width = kCellWidth;
  bool dos_aspect = false;
};

// `title` is UTF-8 text, in which malformed bytes and control characters may come (see
// EscapeHtml). The block is 640 pixels wide (720 with 9-pixel cells) and rows x the glyph height
// high, at the page's top left corner; a browser that prefers reduced motion shows blinking cells
// steadily.
std::string HtmlPage(const Canvas& canvas, const CellGlyphs& glyphs, std::string_view title,
                     const PageLook& look = {});

// The writer of the format: the picture's name as the page's title, the glyphs of its layout.
std::string WriteHtml(const WriteRequest& request);

// UTF-8 text as a page can hold it: &, <, > and " as character references, each malformed byte
// as U+FFFD, a C0 control character or DEL as its picture (U+2400 to U+2421: a newline shows as
// U+240A), a C1 control or a noncharacter as U+FFFD.
std::string EscapeHtml(std::string_view text);

}  // namespace converter

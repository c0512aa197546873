#include "converter/formats/html_page.h"

#include <cstdio>
#include <set>

#include "console/cp437.h"
#include "console/pc_colours.h"
#include "converter/formats/web_font.h"
#include "converter/glyphs/scaling.h"

namespace converter {
namespace {

constexpr const char* kFontFamily = "Zellwandel VGA";
// The VGA shows blinking text for 16 of every 32 frames at 70 frames a second.
constexpr const char* kBlinkPeriod = "0.914s";

std::string HexColour(int colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(console::VgaColour(colour)));
  return text;
}

// Class names of a PC attribute: f0-f15 for the foreground, g1-g7 for a background other than
// black, b for blink. Appended piece by piece, since g++ 12 at -O3 warns of an overlapping copy
// in "literal" + std::to_string(), which stops a Release build.
std::string ClassesOf(std::uint8_t attr) {
  std::string classes = "f";
  classes += std::to_string(console::ForegroundOf(attr));
  const int background = console::BackgroundOf(attr);
  if (background != 0) {
    classes += " g";
    classes += std::to_string(background);
  }
  if (console::Blinks(attr)) classes += " b";
  return classes;
}

std::string StyleSheet(const Canvas& canvas, const CellGlyphs& glyphs, const PageLook& look) {
  std::set<std::uint8_t> codes;
  for (int row = 1; row <= canvas.Rows(); ++row) {
    for (int column = 1; column <= Canvas::Columns(); ++column) {
      codes.insert(canvas.At(column, row).ch);
    }
  }
  const std::string size = std::to_string(glyphs.Height()) + "px";
  std::string css;
  css += "@font-face { font-family: \"" + std::string(kFontFamily) +
         "\"; src: url(data:font/ttf;base64," +
         Base64(TrueTypeFont(glyphs, codes, kFontFamily, look.cell_width)) +
         ") format(\"truetype\"); }\n";
  css += "html, body { margin: 0; padding: 0; background: #000000; }\n";
  css += "pre { display: inline-block; margin: 0; padding: 0; font-family: \"" +
         std::string(kFontFamily) + "\", monospace; font-size: " + size + "; line-height: " + size +
         "; font-kerning: none; font-variant-ligatures: none; background: #000000; color: " +
         HexColour(7) + "; }\n";
  if (look.dos_aspect) {
    // Stretched as the PC's monitor showed it, with room below for what the stretch adds.
    const int height = canvas.Rows() * glyphs.Height();
    css += "pre { transform: scale(1, 1.2); transform-origin: 0 0; margin-bottom: " +
           std::to_string(DosAspectSize({0, height}).height - height) + "px; }\n";
  }
  for (int colour = 0; colour < 16; ++colour) {
    css += ".f" + std::to_string(colour) + " { color: " + HexColour(colour) + "; }\n";
  }
  for (int colour = 1; colour < 8; ++colour) {
    css += ".g" + std::to_string(colour) + " { background: " + HexColour(colour) + "; }\n";
  }
  css += std::string(".b { animation: blink ") + kBlinkPeriod + " step-end infinite; }\n";
  css += "@keyframes blink { 50% { color: transparent; } }\n";
  css += "@media (prefers-reduced-motion: reduce) { .b { animation: none; } }\n";
  return css;
}

// The rows as text, each run of cells in one attribute in one span. A blank shows only its
// background: on black it needs no span, and it joins the span before it when that has its
// background.
std::string PictureText(const Canvas& canvas) {
  std::string text;
  for (int row = 1; row <= canvas.Rows(); ++row) {
    if (row > 1) text += '\n';
    bool open = false;
    std::uint8_t pen = 0;
    for (int column = 1; column <= Canvas::Columns(); ++column) {
      const console::Cell& cell = canvas.At(column, row);
      const bool blank = cell.ch == ' ';
      const bool fits = (open && (cell.attr == pen || (blank && console::BackgroundOf(cell.attr) ==
                                                                    console::BackgroundOf(pen)))) ||
                        (!open && blank && console::BackgroundOf(cell.attr) == 0);
      if (!fits) {
        if (open) text += "</span>";
        text += "<span class=\"" + ClassesOf(cell.attr) + "\">";
        pen = cell.attr;
        open = true;
      }
      std::string glyph;
      console::AppendUtf8(glyph, console::Cp437ToUnicode(cell.ch));
      text += EscapeHtml(glyph);
    }
    if (open) text += "</span>";
  }
  return text;
}

// Whether a character is one of Unicode's noncharacters, which HTML forbids in a page.
bool Noncharacter(char32_t ch) {
  return (ch >= 0xFDD0 && ch <= 0xFDEF) || (ch & 0xFFFE) == 0xFFFE;
}

// One character of text for a page: the reserved ones as references, a C0 control or DEL as its
// picture (U+2400 to U+2421), another control or a noncharacter as U+FFFD.
void AppendHtmlCharacter(std::string& out, char32_t ch) {
  switch (ch) {
    case '&':
      out += "&amp;";
      return;
    case '<':
      out += "&lt;";
      return;
    case '>':
      out += "&gt;";
      return;
    case '"':
      out += "&quot;";
      return;
    default:
      break;
  }
  if (ch < 0x20) {
    console::AppendUtf8(out, U'\u2400' + ch);
  } else if (ch == 0x7F) {
    console::AppendUtf8(out, U'\u2421');
  } else if ((ch >= 0x80 && ch <= 0x9F) || Noncharacter(ch)) {
    console::AppendUtf8(out, U'\uFFFD');
  } else {
    console::AppendUtf8(out, ch);
  }
}

}  // namespace

std::string EscapeHtml(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    char32_t ch = 0;
    std::size_t used = console::DecodeUtf8(text, ch);
    if (used == 0) used = 1, ch = U'\uFFFD';  // a character cut off at the end
    text.remove_prefix(used);
    AppendHtmlCharacter(out, ch);
  }
  return out;
}

std::string HtmlPage(const Canvas& canvas, const CellGlyphs& glyphs, std::string_view title,
                     const PageLook& look) {
  const std::string escaped_title = EscapeHtml(title);
  std::string page = "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n";
  page += "<meta name=\"generator\" content=\"Zellwandel " ZK_VERSION "\">\n";
  page += "<title>" + escaped_title + "</title>\n";
  page += "<style>\n" + StyleSheet(canvas, glyphs, look) + "</style>\n</head>\n<body>\n";
  page += R"(<pre role="img" aria-label=")" + escaped_title + "\">";
  page += PictureText(canvas);
  page += "</pre>\n</body>\n</html>\n";
  return page;
}

std::string WriteHtml(const WriteRequest& request) {
  return HtmlPage(request.canvas, request.glyphs.ForCanvas(request.canvas), request.name,
                  PageLook{request.cell_width, request.dos_aspect});
}

}  // namespace converter

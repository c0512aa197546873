// The web page's text: one span per run of cells in one attribute, blanks on black without one,
// blink as a class with its animation, and the picture's name escaped as a title.
#include "converter/formats/html_page.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/converter/converter_fixture.h"
#include "tests/converter/font_builder.h"

namespace {

converter::CellGlyphs TestGlyphs() {
  return converter::CellGlyphs::FromFont(
      converter::ConsoleFont::Parse(converter_test::Psf2(converter_test::PatternGlyphs(16), 16),
                                    "f"),
      "f");
}

// The text between <pre ...> and </pre>.
std::string PictureText(const std::string& page) {
  const std::size_t start = page.find('>', page.find("<pre")) + 1;
  return page.substr(start, page.find("</pre>") - start);
}

TEST(HtmlPage, RunsOfOneAttributeShareASpan) {
  // Row 2: two blue blocks, a blank, a blinking light shade (code 36: colour 252) and a yellow
  // frame piece; everything else empty.
  const converter::Canvas canvas(converter_test::PictureOf(25, [](int c, int r) {
    if (r != 2) return 0;
    switch (c) {
      case 1:
      case 2:
        return 21;
      case 4:
        return 36;
      case 5:
        return 114;
      default:
        return 0;
    }
  }));
  const std::string page = converter::HtmlPage(canvas, TestGlyphs(), "A&B <\"x\">");
  EXPECT_NE(page.find("<title>A&amp;B &lt;&quot;x&quot;&gt;</title>"), std::string::npos);
  EXPECT_NE(page.find("aria-label=\"A&amp;B &lt;&quot;x&quot;&gt;\""), std::string::npos);
  const std::vector<std::string> rows = converter_test::LinesOf(PictureText(page));
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0], std::string(80, ' ')) << "a blank row needs no span";
  EXPECT_EQ(rows[1],
            "<span class=\"f1\">██ </span><span class=\"f12 b\">░</span>"
            "<span class=\"f14\">║" +
                std::string(75, ' ') + "</span>");
  EXPECT_NE(page.find(".b { animation: blink "), std::string::npos);
  EXPECT_NE(page.find("@media (prefers-reduced-motion: reduce) { .b { animation: none; } }"),
            std::string::npos);
  EXPECT_NE(page.find(".f12 { color: #FF5555; }"), std::string::npos);
  EXPECT_NE(page.find("src: url(data:font/ttf;base64,"), std::string::npos);
}

// A page declared UTF-8 gets valid UTF-8 only, and no control character, whatever bytes a
// picture's name holds.
TEST(HtmlPage, EscapesWhatHtmlReservesAndKeepsOnlyWhatAPageMayHold) {
  struct Case {
    std::string text;
    std::string html;
  };
  const Case cases[] = {
      {"a<b>&\"c\"'", "a&lt;b&gt;&amp;&quot;c&quot;'"},
      {"Bild \xC3\xA4\xE2\x96\x91", "Bild ä░"},
      {"\x1b[31mrot", "␛[31mrot"},
      {"a\nb\tc\rd\x7f", "a␊b␉c␍d␡"},
      {std::string("\0", 1), "␀"},
      {"x\xFFy\xC3", "x\uFFFDy\uFFFD"},
      {"\xC0\xAF", "\uFFFD"},
      {"\xED\xA0\x80", "\uFFFD"},
      {"\xC2\x9B"
       "1m",
       "\uFFFD"
       "1m"},
      {"\xEF\xBF\xBE\xEF\xB7\x90", "\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(converter::EscapeHtml(c.text), c.html) << c.text;
}

}  // namespace

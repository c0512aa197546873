#include "converter/formats/web_font.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "console/cp437.h"

namespace converter {
namespace {

// Big-endian writing of the font's numbers.
class Bytes {
 public:
  void U8(std::uint32_t value) { data_ += static_cast<char>(value & 0xFF); }
  void U16(std::uint32_t value) {
    U8(value >> 8);
    U8(value);
  }
  void S16(int value) { U16(static_cast<std::uint32_t>(value) & 0xFFFF); }
  void U32(std::uint32_t value) {
    U16(value >> 16);
    U16(value);
  }
  void Tag(std::string_view tag) { data_ += tag; }
  void Append(std::string_view bytes) { data_ += bytes; }
  void PadTo4() {
    while (data_.size() % 4 != 0) data_ += '\0';
  }
  std::size_t Size() const { return data_.size(); }
  const std::string& Data() const { return data_; }
  std::string& Data() { return data_; }

 private:
  std::string data_;
};

// One rectangle of lit pixels, in pixels from the glyph's top left corner (right and bottom
// exclusive).
struct Box {
  int left, top, right, bottom;
};

// The bit of pixel x in a row of a cell `width` pixels wide (CellRow).
std::uint16_t Bit(int x, int width) {
  return static_cast<std::uint16_t>(1U << (width - 1 - x));
}

// True when pixels left to right - 1 of the row are lit and their neighbours are not: a run
// that cannot be made longer.
bool IsWholeRun(std::uint16_t bits, int left, int right, int width) {
  for (int x = left; x < right; ++x) {
    if ((bits & Bit(x, width)) == 0) return false;
  }
  return (left == 0 || (bits & Bit(left - 1, width)) == 0) &&
         (right == width || (bits & Bit(right, width)) == 0);
}

// A glyph as rectangles: each run of lit pixels in a row, grown downwards over the rows below
// that have the very same run. Every lit pixel lies in exactly one rectangle.
std::vector<Box> BoxesOf(const CellGlyphs& glyphs, std::uint8_t code, int width) {
  const int height = glyphs.Height();
  std::vector<std::uint16_t> taken(static_cast<std::size_t>(height), 0);  // starts of used runs
  std::vector<Box> boxes;
  for (int y = 0; y < height; ++y) {
    const std::uint16_t bits = CellRow(glyphs, code, y, width);
    for (int x = 0; x < width; ++x) {
      if ((bits & Bit(x, width)) == 0 || (x > 0 && (bits & Bit(x - 1, width)) != 0)) continue;
      int right = x + 1;
      while (right < width && (bits & Bit(right, width)) != 0) ++right;
      if ((taken[static_cast<std::size_t>(y)] & Bit(x, width)) != 0) continue;
      int bottom = y + 1;
      while (bottom < height && IsWholeRun(CellRow(glyphs, code, bottom, width), x, right, width)) {
        taken[static_cast<std::size_t>(bottom++)] |= Bit(x, width);
      }
      boxes.push_back(Box{x, y, right, bottom});
    }
  }
  return boxes;
}

struct Metrics {
  int units_per_em = 0;
  int ascender = 0;   // units above the baseline
  int descender = 0;  // units below it, negative
  int advance = kCellWidth * kUnitsPerPixel;
};

Metrics MetricsOf(const CellGlyphs& glyphs, int width) {
  Metrics metrics;
  metrics.advance = width * kUnitsPerPixel;
  metrics.units_per_em = glyphs.Height() * kUnitsPerPixel;
  metrics.descender = -(glyphs.Height() / 4) * kUnitsPerPixel;
  metrics.ascender = metrics.units_per_em + metrics.descender;
  return metrics;
}

struct GlyphData {
  std::string outline;  // the glyf entry, empty for a glyph without contours
  int x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  int points = 0, contours = 0;
};

// The glyf entry of a glyph: one clockwise contour of four on-curve points per rectangle.
GlyphData OutlineOf(const std::vector<Box>& boxes, const Metrics& metrics) {
  GlyphData glyph;
  if (boxes.empty()) return glyph;
  glyph.x_min = glyph.y_min = 1 << 20;
  glyph.x_max = glyph.y_max = -(1 << 20);
  std::vector<std::array<int, 2>> points;
  for (const Box& box : boxes) {
    const int left = box.left * kUnitsPerPixel;
    const int right = box.right * kUnitsPerPixel;
    const int top = metrics.ascender - box.top * kUnitsPerPixel;
    const int bottom = metrics.ascender - box.bottom * kUnitsPerPixel;
    points.push_back({left, top});
    points.push_back({right, top});
    points.push_back({right, bottom});
    points.push_back({left, bottom});
    glyph.x_min = std::min(glyph.x_min, left);
    glyph.x_max = std::max(glyph.x_max, right);
    glyph.y_min = std::min(glyph.y_min, bottom);
    glyph.y_max = std::max(glyph.y_max, top);
  }
  glyph.contours = static_cast<int>(boxes.size());
  glyph.points = static_cast<int>(points.size());
  Bytes out;
  out.S16(glyph.contours);
  out.S16(glyph.x_min);
  out.S16(glyph.y_min);
  out.S16(glyph.x_max);
  out.S16(glyph.y_max);
  for (int contour = 0; contour < glyph.contours; ++contour) {
    out.U16(static_cast<std::uint32_t>(contour * 4 + 3));
  }
  out.U16(0);                                                       // no instructions
  for (std::size_t at = 0; at < points.size(); ++at) out.U8(0x01);  // on curve, 16-bit deltas
  int previous = 0;
  for (const auto& point : points) {
    out.S16(point[0] - previous);
    previous = point[0];
  }
  previous = 0;
  for (const auto& point : points) {
    out.S16(point[1] - previous);
    previous = point[1];
  }
  out.PadTo4();
  glyph.outline = out.Data();
  return glyph;
}

std::uint32_t Checksum(std::string_view table) {
  std::uint32_t sum = 0;
  for (std::size_t at = 0; at < table.size(); at += 4) {
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const std::uint8_t byte =
          at + i < table.size() ? static_cast<std::uint8_t>(table[at + i]) : 0;
      word = word << 8 | byte;
    }
    sum += word;
  }
  return sum;
}

int FloorLog2(int value) {
  int log = 0;
  while ((2 << log) <= value) ++log;
  return log;
}

// The font under construction: its glyphs (0 is the empty .notdef) and the character map.
struct FontParts {
  Metrics metrics;
  std::vector<GlyphData> glyphs;
  std::map<char32_t, int> glyph_of;  // Unicode character to glyph index
};

std::string HeadTable(const FontParts& font) {
  Bytes out;
  out.U32(0x00010000);
  out.U32(0x00010000);
  out.U32(0);  // checksum adjustment, filled in last
  out.U32(0x5F0F3CF5);
  out.U16(0x000B);  // baseline and left side bearing at 0, integer scaling
  out.U16(static_cast<std::uint32_t>(font.metrics.units_per_em));
  out.U32(0);
  out.U32(0);  // created
  out.U32(0);
  out.U32(0);  // modified
  out.S16(0);
  out.S16(font.metrics.descender);
  out.S16(font.metrics.advance);
  out.S16(font.metrics.ascender);
  out.U16(0);                                                                       // mac style
  out.U16(static_cast<std::uint32_t>(font.metrics.units_per_em / kUnitsPerPixel));  // smallest size
  out.S16(2);  // font direction hint
  out.S16(1);  // long loca offsets
  out.S16(0);
  return out.Data();
}

std::string HheaTable(const FontParts& font) {
  int min_right_bearing = font.metrics.advance;
  int max_extent = 0;
  int min_left_bearing = font.metrics.advance;
  for (const GlyphData& glyph : font.glyphs) {
    if (glyph.contours == 0) continue;
    min_left_bearing = std::min(min_left_bearing, glyph.x_min);
    min_right_bearing = std::min(min_right_bearing, font.metrics.advance - glyph.x_max);
    max_extent = std::max(max_extent, glyph.x_max);
  }
  if (max_extent == 0) min_left_bearing = min_right_bearing = 0;
  Bytes out;
  out.U32(0x00010000);
  out.S16(font.metrics.ascender);
  out.S16(font.metrics.descender);
  out.S16(0);  // line gap
  out.U16(static_cast<std::uint32_t>(font.metrics.advance));
  out.S16(min_left_bearing);
  out.S16(min_right_bearing);
  out.S16(max_extent);
  out.S16(1);  // caret slope rise
  out.S16(0);  // caret slope run
  out.S16(0);  // caret offset
  for (int reserved = 0; reserved < 4; ++reserved) out.S16(0);
  out.S16(0);  // metric data format
  out.U16(static_cast<std::uint32_t>(font.glyphs.size()));
  return out.Data();
}

std::string MaxpTable(const FontParts& font) {
  int points = 0;
  int contours = 0;
  for (const GlyphData& glyph : font.glyphs) {
    points = std::max(points, glyph.points);
    contours = std::max(contours, glyph.contours);
  }
  Bytes out;
  out.U32(0x00010000);
  out.U16(static_cast<std::uint32_t>(font.glyphs.size()));
  out.U16(static_cast<std::uint32_t>(points));
  out.U16(static_cast<std::uint32_t>(contours));
  out.U16(0);  // composite points
  out.U16(0);  // composite contours
  out.U16(1);  // zones
  for (int rest = 0; rest < 8; ++rest) out.U16(0);
  return out.Data();
}

std::string Os2Table(const FontParts& font) {
  const Metrics& m = font.metrics;
  Bytes out;
  out.U16(4);
  out.S16(m.advance);  // average width
  out.U16(400);        // regular weight
  out.U16(5);          // normal width
  out.U16(0);          // installable
  const int em = m.units_per_em;
  for (const int value : {em / 2, em / 2, 0, em / 8, em / 2, em / 2, 0, em / 3, em / 16, em / 4}) {
    out.S16(value);  // sub- and superscript sizes and offsets, strikeout size and position
  }
  out.S16(0);  // family class
  for (const int panose : {2, 0, 5, 9, 0, 0, 0, 0, 0, 0})
    out.U8(static_cast<std::uint32_t>(panose));
  for (int range = 0; range < 4; ++range) out.U32(0);
  out.Tag("ZKRM");
  out.U16(0x00C0);  // regular, use the typographic metrics
  const char32_t first = font.glyph_of.empty() ? 0x20 : font.glyph_of.begin()->first;
  const char32_t last = font.glyph_of.empty() ? 0x20 : font.glyph_of.rbegin()->first;
  out.U16(std::min<std::uint32_t>(first, 0xFFFF));
  out.U16(std::min<std::uint32_t>(last, 0xFFFF));
  out.S16(m.ascender);
  out.S16(m.descender);
  out.S16(0);
  out.U16(static_cast<std::uint32_t>(m.ascender));
  out.U16(static_cast<std::uint32_t>(-m.descender));
  out.U32(0);
  out.U32(0);
  out.S16(em / 2);  // x height
  out.S16(m.ascender);
  out.U16(0);
  out.U16(0x20);
  out.U16(0);
  return out.Data();
}

std::string HmtxTable(const FontParts& font) {
  Bytes out;
  for (const GlyphData& glyph : font.glyphs) {
    out.U16(static_cast<std::uint32_t>(font.metrics.advance));
    out.S16(glyph.x_min);
  }
  return out.Data();
}

// A format 4 character map with one segment per character and the closing 0xFFFF segment.
std::string CmapTable(const FontParts& font) {
  const int segments = static_cast<int>(font.glyph_of.size()) + 1;
  const int search_range = 2 << FloorLog2(segments);
  Bytes table;
  table.U16(4);
  table.U16(static_cast<std::uint32_t>(16 + segments * 8));
  table.U16(0);
  table.U16(static_cast<std::uint32_t>(segments * 2));
  table.U16(static_cast<std::uint32_t>(search_range));
  table.U16(static_cast<std::uint32_t>(FloorLog2(segments)));
  table.U16(static_cast<std::uint32_t>(segments * 2 - search_range));
  for (const auto& [ch, glyph] : font.glyph_of) table.U16(ch);
  table.U16(0xFFFF);
  table.U16(0);
  for (const auto& [ch, glyph] : font.glyph_of) table.U16(ch);
  table.U16(0xFFFF);
  for (const auto& [ch, glyph] : font.glyph_of) {
    table.U16((static_cast<std::uint32_t>(glyph) - ch) & 0xFFFF);
  }
  table.U16(1);
  for (int segment = 0; segment < segments; ++segment) table.U16(0);
  Bytes out;
  out.U16(0);
  out.U16(1);
  out.U16(3);  // Windows
  out.U16(1);  // Unicode BMP
  out.U32(12);
  out.Append(table.Data());
  return out.Data();
}

std::string NameTable(std::string_view family) {
  const std::string name(family);
  const std::array<std::pair<int, std::string>, 6> records = {{
      {1, name},
      {2, "Regular"},
      {3, name + " Regular"},
      {4, name},
      {5, "Version " ZK_VERSION},
      {6,
       [&name] {
         std::string postscript;
         for (const char ch : name) {
           if (ch > ' ' && ch < 127) postscript += ch;
         }
         return postscript;
       }()},
  }};
  Bytes strings;
  Bytes out;
  out.U16(0);
  out.U16(static_cast<std::uint32_t>(records.size()));
  out.U16(static_cast<std::uint32_t>(6 + records.size() * 12));
  for (const auto& [id, text] : records) {
    const std::size_t offset = strings.Size();
    for (const char ch : text) {
      const auto code = static_cast<std::uint8_t>(ch);
      strings.U16(code < 128 ? code : '?');
    }
    out.U16(3);
    out.U16(1);
    out.U16(0x0409);
    out.U16(static_cast<std::uint32_t>(id));
    out.U16(static_cast<std::uint32_t>(strings.Size() - offset));
    out.U16(static_cast<std::uint32_t>(offset));
  }
  out.Append(strings.Data());
  return out.Data();
}

std::string PostTable(const FontParts& font) {
  Bytes out;
  out.U32(0x00030000);  // no glyph names
  out.U32(0);           // upright
  out.S16(font.metrics.descender / 2);
  out.S16(kUnitsPerPixel);
  out.U32(1);  // fixed pitch
  for (int memory = 0; memory < 4; ++memory) out.U32(0);
  return out.Data();
}

// The sfnt file: the table directory, then the tables, each padded to four bytes; the head
// table's checksum adjustment makes the whole file sum to the fixed value.
std::string Assemble(std::vector<std::pair<std::string, std::string>> tables) {
  std::sort(tables.begin(), tables.end());
  const int count = static_cast<int>(tables.size());
  const int search_range = 16 << FloorLog2(count);
  Bytes out;
  out.U32(0x00010000);
  out.U16(static_cast<std::uint32_t>(count));
  out.U16(static_cast<std::uint32_t>(search_range));
  out.U16(static_cast<std::uint32_t>(FloorLog2(count)));
  out.U16(static_cast<std::uint32_t>(count * 16 - search_range));
  std::size_t offset = 12 + static_cast<std::size_t>(count) * 16;
  std::size_t head_offset = 0;
  for (const auto& [tag, data] : tables) {
    out.Tag(tag);
    out.U32(Checksum(data));
    out.U32(static_cast<std::uint32_t>(offset));
    out.U32(static_cast<std::uint32_t>(data.size()));
    if (tag == "head") head_offset = offset;
    offset += (data.size() + 3) / 4 * 4;
  }
  for (const auto& [tag, data] : tables) {
    out.Append(data);
    out.PadTo4();
  }
  const std::uint32_t adjustment = 0xB1B0AFBAu - Checksum(out.Data());
  std::string& file = out.Data();
  for (int i = 0; i < 4; ++i) {
    file[head_offset + 8 + static_cast<std::size_t>(i)] =
        static_cast<char>((adjustment >> (24 - 8 * i)) & 0xFF);
  }
  return file;
}

}  // namespace

std::string TrueTypeFont(const CellGlyphs& glyphs, const std::set<std::uint8_t>& codes,
                         std::string_view family, int cell_width) {
  FontParts font;
  font.metrics = MetricsOf(glyphs, cell_width);
  font.glyphs.emplace_back();  // .notdef
  for (const std::uint8_t code : codes) {
    if (!glyphs.Holds(code)) continue;
    const char32_t ch = console::Cp437ToUnicode(code);
    if (ch > 0xFFFE || font.glyph_of.contains(ch)) continue;
    font.glyph_of[ch] = static_cast<int>(font.glyphs.size());
    font.glyphs.push_back(OutlineOf(BoxesOf(glyphs, code, cell_width), font.metrics));
  }
  Bytes glyf;
  Bytes loca;
  for (const GlyphData& glyph : font.glyphs) {
    loca.U32(static_cast<std::uint32_t>(glyf.Size()));
    glyf.Append(glyph.outline);
  }
  loca.U32(static_cast<std::uint32_t>(glyf.Size()));
  return Assemble({{"OS/2", Os2Table(font)},
                   {"cmap", CmapTable(font)},
                   {"glyf", glyf.Data()},
                   {"head", HeadTable(font)},
                   {"hhea", HheaTable(font)},
                   {"hmtx", HmtxTable(font)},
                   {"loca", loca.Data()},
                   {"maxp", MaxpTable(font)},
                   {"name", NameTable(family)},
                   {"post", PostTable(font)}});
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    std::uint32_t group = 0;
    const std::size_t have = std::min<std::size_t>(3, bytes.size() - at);
    for (std::size_t i = 0; i < 3; ++i) {
      group = group << 8 | (i < have ? static_cast<std::uint8_t>(bytes[at + i]) : 0u);
    }
    for (std::size_t i = 0; i < 4; ++i) {
      out += i <= have ? kDigits[(group >> (18 - 6 * i)) & 0x3F] : '=';
    }
  }
  return out;
}

}  // namespace converter

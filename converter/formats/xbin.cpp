#include "converter/formats/xbin.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "console/pc_colours.h"
#include "converter/formats/ansi_import.h"
#include "converter/formats/ansi_screen.h"
#include "converter/formats/sauce.h"
#include "converter/formats/text_cells.h"

namespace converter {
namespace {

constexpr std::string_view kSignature = "XBIN\x1a";
constexpr std::size_t kHeaderSize = 11;
constexpr std::size_t kPaletteSize = 48;
constexpr int kLargestFontHeight = 32;

// The header's flags.
constexpr std::uint8_t kHasPalette = 0x01;
constexpr std::uint8_t kHasFont = 0x02;
constexpr std::uint8_t kCompressed = 0x04;
constexpr std::uint8_t kNonBlink = 0x08;
constexpr std::uint8_t kFont512 = 0x10;

// The kinds of a compressed run, in the top two bits of its first byte.
constexpr std::uint8_t kRunPlain = 0x00;
constexpr std::uint8_t kRunOneCode = 0x40;
constexpr std::uint8_t kRunOneAttribute = 0x80;

struct Header {
  int width = 0;
  int height = 0;
  int font_height = 16;
  std::uint8_t flags = 0;
};

// Puts the cells into the art, as many as are kept: the first 80 columns of the first rows.
class CellSink {
 public:
  CellSink(ForeignArt& art, const Header& header) : art_(art), header_(header) {}

  bool Full() const { return row_ > rows_kept_; }
  void Put(std::uint8_t code, std::uint8_t attribute) {
    if (Full()) return;
    if (column_ <= art_.Columns()) {
      ForeignCell cell = CellOfAttribute(code, attribute, (header_.flags & kNonBlink) != 0);
      if ((header_.flags & kFont512) != 0) {
        // The foreground's bright bit chooses the font's second half too, as on the VGA.
        cell.glyph = static_cast<std::uint16_t>(code + ((attribute & 0x08U) != 0 ? 256 : 0));
      }
      art_.Cell(column_, row_) = cell;
    }
    if (++column_ > header_.width) {
      column_ = 1;
      ++row_;
    }
  }

 private:
  ForeignArt& art_;
  const Header& header_;
  int rows_kept_ = std::min(header_.height, AnsiScreen::kMostRows);
  int column_ = 1;
  int row_ = 1;
};

void ReadCompressed(std::span<const std::uint8_t> data, CellSink& sink) {
  std::size_t at = 0;
  const auto next = [&]() -> std::uint8_t {
    if (at >= data.size()) throw std::runtime_error("cut short: the file ends inside its cells");
    return data[at++];
  };
  while (!sink.Full() && at < data.size()) {
    const std::uint8_t lead = next();
    const int count = (lead & 0x3F) + 1;
    const std::uint8_t kind = lead & 0xC0;
    if (kind == kRunPlain) {
      for (int cell = 0; cell < count; ++cell) {
        const std::uint8_t code = next();
        sink.Put(code, next());
      }
    } else if (kind == kRunOneCode) {
      const std::uint8_t code = next();
      for (int cell = 0; cell < count; ++cell) sink.Put(code, next());
    } else if (kind == kRunOneAttribute) {
      const std::uint8_t attribute = next();
      for (int cell = 0; cell < count; ++cell) sink.Put(next(), attribute);
    } else {
      const std::uint8_t code = next();
      const std::uint8_t attribute = next();
      for (int cell = 0; cell < count; ++cell) sink.Put(code, attribute);
    }
  }
}

}  // namespace

bool RecognisesXBin(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kSignature.size() &&
         std::equal(kSignature.begin(), kSignature.end(), bytes.begin());
}

ArtRead XBinArt(std::span<const std::uint8_t> file) {
  std::size_t data_end = 0;
  const SauceInfo sauce = ReadSauce(file, data_end);
  const std::span<const std::uint8_t> bytes = file.first(data_end);
  if (!RecognisesXBin(bytes)) throw std::runtime_error("not an XBin file (no XBIN signature)");
  const std::span<const std::uint8_t> head = Part(bytes, 0, kHeaderSize, "header");
  Header header;
  header.width = head[5] | head[6] << 8;
  header.height = head[7] | head[8] << 8;
  header.flags = head[10];
  if (header.width == 0 || header.height == 0) throw std::runtime_error("an XBin of no cells");
  std::size_t at = kHeaderSize;
  ForeignArt art(std::min(header.width, AnsiScreen::kColumns));
  if ((header.flags & kHasPalette) != 0) {
    SetPaletteOfSixBits(art, Part(bytes, at, kPaletteSize, "palette"));
    at += kPaletteSize;
  }
  if ((header.flags & kHasFont) != 0) {
    header.font_height = head[9];
    if (header.font_height < 1 || header.font_height > kLargestFontHeight) {
      throw std::runtime_error("an XBin font of " + std::to_string(header.font_height) +
                               " pixel rows (1 to 32 are read)");
    }
    const int glyphs = (header.flags & kFont512) != 0 ? 512 : 256;
    const auto size = static_cast<std::size_t>(glyphs * header.font_height);
    SetFont(art, Part(bytes, at, size, "font"), header.font_height, glyphs);
    at += size;
  }
  CellSink sink(art, header);
  const std::span<const std::uint8_t> data = bytes.subspan(std::min(at, bytes.size()));
  if ((header.flags & kCompressed) != 0) {
    ReadCompressed(data, sink);
  } else {
    for (std::size_t cell = 0; cell + 1 < data.size() && !sink.Full(); cell += 2) {
      sink.Put(data[cell], data[cell + 1]);
    }
  }
  art.Cell(1, std::min(header.height, AnsiScreen::kMostRows));  // every row of the header
  return ArtRead{.columns = header.width,
                 .source_rows = header.height,
                 .whole_rows = header.height,
                 .sauce = SauceInfo{},
                 .art = std::move(art)};
}

std::vector<std::uint8_t> ReadXBin(const ReadRequest& request) {
  return PictureOfArt(XBinArt(request.bytes), request);
}

std::string WriteXBin(const WriteRequest& request) {
  const Canvas& canvas = request.canvas;
  const int height = GlyphCache::CellHeightOf(canvas.Rows());
  const CellGlyphs& glyphs = request.glyphs.For(height);
  std::string out(kSignature);
  const auto word = [&](int value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
  };
  word(Canvas::Columns());
  word(canvas.Rows());
  out += static_cast<char>(height);
  out += static_cast<char>(kHasPalette | kHasFont);
  for (const std::uint32_t rgb : console::kVgaPalette) {
    for (const int shift : {16, 8, 0}) out += static_cast<char>(((rgb >> shift) & 0xFF) >> 2);
  }
  for (int code = 0; code < 256; ++code) {
    for (int y = 0; y < height; ++y) {
      out += static_cast<char>(glyphs.Row(static_cast<std::uint8_t>(code), y));
    }
  }
  out += TextMemoryOf(canvas);
  out += SauceOfPicture(request, SauceDataType::kXBin, 0, out.size());
  return out;
}

}  // namespace converter

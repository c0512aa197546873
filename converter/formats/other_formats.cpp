#include "converter/formats/other_formats.h"

#include <array>

namespace converter {
namespace {

struct Signature {
  std::size_t offset;
  std::string_view bytes;
  std::string_view what;
};

// Each format's mark at the start of its files (ISO media files by their brand).
constexpr std::array<Signature, 17> kSignatures = {{
    {0, "BM", "a BMP image"},
    {0, std::string_view("II*\0", 4), "a TIFF image"},
    {0, std::string_view("MM\0*", 4), "a TIFF image"},
    {0, std::string_view("\0\0\1\0", 4), "an icon (ICO)"},
    {0, "8BPS", "a Photoshop image (PSD)"},
    {0, "qoif", "a QOI image"},
    {4, "ftypavif", "an AVIF image"},
    {4, "ftypheic", "a HEIF image"},
    {4, "ftypmif1", "a HEIF image"},
    {0, std::string_view("\xFF\x0A", 2), "a JPEG XL image"},
    {0, std::string_view("\0\0\0\x0CJXL ", 8), "a JPEG XL image"},
    {0, std::string_view("\0\0\0\x0CjP  ", 8), "a JPEG 2000 image"},
    {0, "gimp xcf", "a GIMP image (XCF)"},
    {0, "%PDF", "a PDF document"},
    {0, "%!PS", "a PostScript document"},
    {0, "<svg", "an SVG image"},
    {0, std::string_view("PK\x03\x04", 4), "a ZIP archive"},
}};

}  // namespace

std::optional<std::string_view> OtherFormatOf(std::span<const std::uint8_t> bytes) {
  for (const Signature& signature : kSignatures) {
    if (bytes.size() < signature.offset + signature.bytes.size()) continue;
    const std::string_view start(reinterpret_cast<const char*>(bytes.data()) + signature.offset,
                                 signature.bytes.size());
    if (start == signature.bytes) return signature.what;
  }
  return std::nullopt;
}

}  // namespace converter

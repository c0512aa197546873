#include "converter/formats/png_image.h"

#include <png.h>

#include <array>
#include <csetjmp>
#include <new>
#include <stdexcept>
#include <vector>

#include "console/pc_colours.h"

namespace converter {
namespace {

// libpng's output, appended to the string; no exception may pass through libpng's C code.
void AppendToString(png_structp png, png_bytep data, png_size_t length) {
  try {
    static_cast<std::string*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    png_error(png, "out of memory");
  }
}

void FlushNothing(png_structp /*png*/) {}

// libpng's failures: the message kept for the exception, then back to the encoding's start.
[[noreturn]] void KeepFailure(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = message;
  png_longjmp(png, 1);
}

void IgnoreWarning(png_structp /*png*/, png_const_charp /*message*/) {}

// libpng's writer, destroyed with its information whichever way the encoding ends.
class Writer {
 public:
  explicit Writer(std::string& failure)
      : png_(png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, KeepFailure, IgnoreWarning)),
        info_(png_ != nullptr ? png_create_info_struct(png_) : nullptr) {}
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer() { png_destroy_write_struct(&png_, &info_); }

  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_;
  png_infop info_;
};

std::array<png_color, 16> VgaPalette() {
  std::array<png_color, 16> palette{};
  for (std::size_t colour = 0; colour < palette.size(); ++colour) {
    const std::uint32_t rgb = console::VgaColour(static_cast<int>(colour));
    palette[colour] = {static_cast<png_byte>(rgb >> 16), static_cast<png_byte>((rgb >> 8) & 0xFF),
                       static_cast<png_byte>(rgb & 0xFF)};
  }
  return palette;
}

// One row of colours packed two pixels to a byte, the left one in the high half.
void PackRow(const std::uint8_t* colours, int width, std::vector<png_byte>& packed) {
  for (int x = 0; x + 1 < width; x += 2) {
    packed[static_cast<std::size_t>(x / 2)] =
        static_cast<png_byte>((colours[x] & 0x0F) << 4 | (colours[x + 1] & 0x0F));
  }
  if (width % 2 != 0) {
    packed[static_cast<std::size_t>(width / 2)] =
        static_cast<png_byte>((colours[width - 1] & 0x0F) << 4);
  }
}

// The image's form in the file: width, height, bits a sample and PNG colour type (a palette
// image gets the VGA palette).
struct Header {
  int width = 0;
  int height = 0;
  int bit_depth = 8;
  int colour_type = PNG_COLOR_TYPE_RGB;
};

// Writes the image, a row at a time as `row(y)` gives it; false when libpng gives up. Nothing
// here needs destroying, as libpng's failures jump back past it.
template <typename RowOf>
bool Encode(const Header& header, Writer& writer, std::string& png, RowOf row) {
  png_structp p = writer.png();
  png_infop info = writer.info();
  if (setjmp(png_jmpbuf(p)) != 0) return false;  // NOLINT(cert-err52-cpp): libpng's way out
  png_set_write_fn(p, &png, AppendToString, FlushNothing);
  png_set_IHDR(p, info, static_cast<png_uint_32>(header.width),
               static_cast<png_uint_32>(header.height), header.bit_depth, header.colour_type,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  const std::array<png_color, 16> palette = VgaPalette();
  if (header.colour_type == PNG_COLOR_TYPE_PALETTE) {
    png_set_PLTE(p, info, palette.data(), static_cast<int>(palette.size()));
  }
  png_write_info(p, info);
  for (int y = 0; y < header.height; ++y) png_write_row(p, row(y));
  png_write_end(p, info);
  return true;
}

// Encodes with a fresh writer; throws std::runtime_error when libpng fails.
template <typename RowOf>
std::string EncodeOrThrow(const Header& header, std::size_t expected_size, RowOf row) {
  std::string failure;
  Writer writer(failure);
  if (writer.info() == nullptr) throw std::runtime_error("PNG encoding failed: out of memory");
  std::string png;
  png.reserve(expected_size);
  if (!Encode(header, writer, png, row)) {
    throw std::runtime_error("PNG encoding failed: " + failure);
  }
  return png;
}

}  // namespace

std::string PngImage(const Raster& raster) {
  std::vector<png_byte> packed(static_cast<std::size_t>(raster.width + 1) / 2);
  const auto width = static_cast<std::size_t>(raster.width);
  return EncodeOrThrow({raster.width, raster.height, 4, PNG_COLOR_TYPE_PALETTE},
                       width * static_cast<std::size_t>(raster.height) / 4, [&](int y) {
                         PackRow(raster.colours.data() + static_cast<std::size_t>(y) * width,
                                 raster.width, packed);
                         return packed.data();
                       });
}

std::string RgbPngImage(const RgbImage& image) {
  const std::size_t row_bytes = static_cast<std::size_t>(image.width) * 3;
  return EncodeOrThrow({image.width, image.height, 8, PNG_COLOR_TYPE_RGB},
                       row_bytes * static_cast<std::size_t>(image.height) / 2, [&](int y) {
                         return image.rgb.data() + static_cast<std::size_t>(y) * row_bytes;
                       });
}

std::string WritePng(const WriteRequest& request) {
  const Raster raster = RasterOf(request.canvas, request.glyphs.ForCanvas(request.canvas),
                                 BlinkPhase::kVisible, request.cell_width);
  if (request.dos_aspect) {
    const Size stretched = DosAspectSize({raster.width, raster.height});
    return RgbPngImage(
        AreaAveraged(raster, request.box ? FittedSize(stretched, *request.box) : stretched));
  }
  if (!request.box) return PngImage(raster);
  const Size size{raster.width, raster.height};
  const int factor = WholeEnlargement(size, *request.box);
  if (factor == 1) return PngImage(raster);
  if (factor > 1) return PngImage(Enlarged(raster, factor));
  return RgbPngImage(AreaAveraged(raster, FittedSize(size, *request.box)));
}

}  // namespace converter

#include "converter/formats/png_reader.h"

#include <png.h>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "console/pc_colours.h"
#include "converter/canvas/cell_codes.h"
#include "converter/formats/image_reader.h"
#include "converter/glyphs/raster.h"
#include "converter/matching/colour_error.h"
#include "picture/cell.h"

namespace converter {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr int kImageWidth = 640;
constexpr int kImageHeight = 400;

// libpng's classic reader over the file's bytes, row by row, for images that need not be held
// whole. Its errors jump back through libpng's own jump buffer.
struct RowReading {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
  char message[200] = {};
  std::string size_error;
  int width = 0;
  int height = 0;
  bool interlaced = false;
  bool size_only = false;
  const ImageRows::RowTaker* take = nullptr;
  std::vector<png_byte> line;
  std::vector<LinearColour> row;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t count) {
  auto* reading = static_cast<RowReading*>(png_get_io_ptr(png));
  if (count > reading->bytes.size() - reading->at) png_error(png, "the file ends early");
  std::memcpy(out, reading->bytes.data() + reading->at, count);
  reading->at += count;
}

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  auto* reading = static_cast<RowReading*>(png_get_error_ptr(png));
  std::snprintf(reading->message, sizeof reading->message, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp /*png*/, png_const_charp /*message*/) {}

// Reads between setjmp and the end, with no object in this frame whose destructor a jump would
// skip; false with reading.message (or size_error) set when libpng gives up. Each row goes to
// `take` in linear light, composited on black by its alpha; an interlaced image only tells its
// size (its rows come in several passes).
bool ReadRowsInto(RowReading& reading) {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, OnPngError, OnPngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &reading, ReadBytes);
  png_read_info(png, info);
  reading.width = static_cast<int>(png_get_image_width(png, info));
  reading.height = static_cast<int>(png_get_image_height(png, info));
  reading.interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  try {
    CheckImageSize(reading.width, reading.height);
  } catch (const std::runtime_error& error) {
    reading.size_error = error.what();
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  if (reading.size_only || reading.interlaced) {
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
  }
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_read_update_info(png, info);
  const bool alpha = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) != 0;
  const std::size_t channels = alpha ? 4 : 3;
  const auto width = static_cast<std::size_t>(reading.width);
  const std::array<float, 256>& linear = LinearTable();
  reading.line.resize(width * channels);
  reading.row.resize(width);
  for (int y = 0; y < reading.height; ++y) {
    png_read_row(png, reading.line.data(), nullptr);
    for (std::size_t x = 0; x < width; ++x) {
      const png_byte* sample = reading.line.data() + x * channels;
      const float cover = alpha ? static_cast<float>(sample[3]) / 255.0F : 1.0F;
      reading.row[x] = {linear[sample[0]] * cover, linear[sample[1]] * cover,
                        linear[sample[2]] * cover};
    }
    (*reading.take)(reading.row.data());
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

void ReadRows(RowReading& reading) {
  if (!ReadRowsInto(reading)) {
    if (!reading.size_error.empty()) throw std::runtime_error(reading.size_error);
    throw std::runtime_error(std::string("not a readable PNG image (") + reading.message + ")");
  }
}

}  // namespace

DecodedImage DecodePng(std::span<const std::uint8_t> bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
    throw std::runtime_error(std::string("not a readable PNG image (") + image.message + ")");
  }
  try {
    CheckImageSize(image.width, image.height);
  } catch (...) {
    png_image_free(&image);
    throw;
  }
  image.format = PNG_FORMAT_RGB;
  DecodedImage rgb;
  rgb.width = static_cast<int>(image.width);
  rgb.height = static_cast<int>(image.height);
  std::vector<png_byte> buffer(PNG_IMAGE_SIZE(image));
  const png_color black{0, 0, 0};
  if (png_image_finish_read(&image, &black, buffer.data(), 0, nullptr) == 0) {
    const std::string message = image.message;
    png_image_free(&image);
    throw std::runtime_error("not a readable PNG image (" + message + ")");
  }
  rgb.pixels.resize(buffer.size() / 3);
  for (std::size_t at = 0; at < rgb.pixels.size(); ++at) {
    rgb.pixels[at] = static_cast<std::uint32_t>(buffer[at * 3]) << 16 |
                     static_cast<std::uint32_t>(buffer[at * 3 + 1]) << 8 | buffer[at * 3 + 2];
  }
  return rgb;
}

std::vector<std::uint8_t> ReadPngImage(const ReadRequest& request) {
  // The size first: an image of the PC's screen, which may be a picture's, and an interlaced one
  // are decoded whole; any other goes row by row into the averaging onto the box's pixels.
  RowReading size;
  size.bytes = request.bytes;
  size.size_only = true;
  ReadRows(size);
  if ((size.width == kImageWidth && size.height == kImageHeight) || size.interlaced) {
    // libpng's rows (3 bytes a pixel) and the pixels made of them (4).
    CheckWholeImage(request, static_cast<std::uint64_t>(size.width) *
                                 static_cast<std::uint64_t>(size.height) * 7);
    return PictureOfWholeImage(DecodePng(request.bytes), request);
  }
  const ImageRows image{size.width, size.height, [&request](const ImageRows::RowTaker& take) {
                          RowReading reading;
                          reading.bytes = request.bytes;
                          reading.take = &take;
                          ReadRows(reading);
                        }};
  return PictureOfImageRows(image, size.width, size.height, request);
}

bool RecognisesPngImage(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kSignature.size() &&
         std::equal(kSignature.begin(), kSignature.end(), bytes.begin());
}

}  // namespace converter

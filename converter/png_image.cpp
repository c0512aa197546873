/*
 * Encodes a raster as a PNG file in memory with libpng's simplified API: the 16 VGA colours become
 * the colour map, and the raster's bytes serve unchanged as indices into it.
 */
#include "converter/png_image.h"

#include <png.h>

#include <array>
#include <stdexcept>

#include "console/renderer.h"

namespace converter {

std::string PngImage(const Raster& raster) {
  std::array<png_byte, 16 * 3> palette{};
  for (std::size_t colour = 0; colour < 16; ++colour) {
    const std::uint32_t rgb = console::VgaColour(static_cast<int>(colour));
    // Splits 0xRRGGBB into its bytes: 0xAA5500 gives AA, 55, 00.
    palette[colour * 3] = static_cast<png_byte>(rgb >> 16);
    palette[colour * 3 + 1] = static_cast<png_byte>((rgb >> 8) & 0xFF);
    palette[colour * 3 + 2] = static_cast<png_byte>(rgb & 0xFF);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(raster.width);
  image.height = static_cast<png_uint_32>(raster.height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 16;
  png_alloc_size_t size = 0;
  // With no buffer, this call only finds the size needed. The row stride of 0 means rows packed
  // without gaps, as Raster keeps them.
  if (png_image_write_to_memory(&image, nullptr, &size, 0, raster.colours.data(), 0,
                                palette.data()) == 0) {
    throw std::runtime_error(std::string("PNG encoding failed: ") + image.message);
  }
  std::string png(size, '\0');
  if (png_image_write_to_memory(&image, png.data(), &size, 0, raster.colours.data(), 0,
                                palette.data()) == 0) {
    throw std::runtime_error(std::string("PNG encoding failed: ") + image.message);
  }
  // The second call sets `size` to the bytes written.
  png.resize(size);
  return png;
}

}  // namespace converter

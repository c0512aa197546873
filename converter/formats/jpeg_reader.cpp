#include "converter/formats/jpeg_reader.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <csetjmp>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <stdexcept>
#include <string>

#include "converter/formats/image_reader.h"

namespace converter {
namespace {

// libjpeg's error manager with a way back: on an error (and on a file that ends early, which
// libjpeg itself only warns about and fills with grey) it jumps back to `back` with the message.
struct ErrorManager {
  jpeg_error_mgr manager{};
  std::jmp_buf back{};
  char message[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void JumpBack(j_common_ptr info) {
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->back, 1);
}

void OnMessage(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) JumpBack(info);
}

// Decodes into `image` between setjmp and the end, with no object in this frame whose destructor
// a jump would skip; false with errors.message set when libjpeg gives up.
bool DecodeInto(std::span<const std::uint8_t> bytes, DecodedImage& image, ErrorManager& errors,
                std::vector<JSAMPLE>& line, std::string& size_error) {
  jpeg_decompress_struct info{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JumpBack;
  errors.manager.emit_message = OnMessage;
  if (setjmp(errors.back) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  try {
    CheckImageSize(info.image_width, info.image_height);
  } catch (const std::runtime_error& error) {
    size_error = error.what();
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  image.width = static_cast<int>(info.output_width);
  image.height = static_cast<int>(info.output_height);
  image.pixels.resize(static_cast<std::size_t>(image.width) *
                      static_cast<std::size_t>(image.height));
  line.resize(static_cast<std::size_t>(image.width) * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = line.data();
    const std::size_t y = info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
    std::uint32_t* out = image.pixels.data() + y * static_cast<std::size_t>(image.width);
    for (int x = 0; x < image.width; ++x) {
      const JSAMPLE* sample = line.data() + static_cast<std::size_t>(x) * 3;
      out[x] = static_cast<std::uint32_t>(sample[0]) << 16 |
               static_cast<std::uint32_t>(sample[1]) << 8 | sample[2];
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

DecodedImage DecodeJpeg(std::span<const std::uint8_t> bytes) {
  DecodedImage image;
  ErrorManager errors;
  std::vector<JSAMPLE> line;
  std::string size_error;
  if (!DecodeInto(bytes, image, errors, line, size_error)) {
    if (!size_error.empty()) throw std::runtime_error(size_error);
    throw std::runtime_error(std::string("not a readable JPEG image (") + errors.message + ")");
  }
  return image;
}

std::vector<std::uint8_t> ReadJpegImage(const ReadRequest& request) {
  return PictureOfDecodedImage(DecodeJpeg(request.bytes), request);
}

bool RecognisesJpegImage(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

}  // namespace converter

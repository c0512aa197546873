#include "converter/formats/jpeg_reader.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <csetjmp>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <array>
#include <stdexcept>
#include <string>

#include "converter/formats/image_reader.h"
#include "converter/matching/colour_error.h"
#include "converter/matching/image_fit.h"

namespace converter {
namespace {

// libjpeg's error manager with a way back: on an error, and on damage that libjpeg itself only
// warns about (a file that ends early, which it fills with grey; image data cut short by a
// marker, "premature end of data segment", which it fills the same way; data it must skip to
// find its place again), it jumps back to `back` with the message.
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
  const int code = info->err->msg_code;
  if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC)) {
    JumpBack(info);
  }
}

// One decoding: what is asked (only the size, or the rows at `eighths` / 8 of the size, each
// handed to `take`) and what it gives.
struct Decoding {
  bool size_only = false;
  int eighths = 8;
  const ImageRows::RowTaker* take = nullptr;   // each row in linear light, or
  std::vector<std::uint32_t>* keep = nullptr;  // each row's pixels (0xRRGGBB) added here
  int width = 0;                               // the image's own size
  int height = 0;
  // What libjpeg holds whole of an image of several scans (progressive ones): the coefficients
  // of all its blocks, which every scan adds to; 0 for an image of one scan.
  std::uint64_t coefficients = 0;
  std::string size_error;
  std::vector<JSAMPLE> line;
  std::vector<LinearColour> row;
};

// Decodes between setjmp and the end, with no object in this frame whose destructor a jump
// would skip; false with errors.message (or decoding.size_error) set when it gives up.
bool DecodeInto(std::span<const std::uint8_t> bytes, ErrorManager& errors, Decoding& decoding) {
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
    decoding.size_error = error.what();
    jpeg_destroy_decompress(&info);
    return false;
  }
  decoding.width = static_cast<int>(info.image_width);
  decoding.height = static_cast<int>(info.image_height);
  if (jpeg_has_multiple_scans(&info) != 0) {
    for (int at = 0; at < info.num_components; ++at) {
      const jpeg_component_info& component = info.comp_info[at];
      const auto RoundedUp = [](JDIMENSION blocks, int factor) {
        const auto unit = static_cast<std::uint64_t>(factor);
        return (static_cast<std::uint64_t>(blocks) + unit - 1) / unit * unit;
      };
      decoding.coefficients += RoundedUp(component.width_in_blocks, component.h_samp_factor) *
                               RoundedUp(component.height_in_blocks, component.v_samp_factor) *
                               sizeof(JBLOCK);
    }
  }
  if (decoding.size_only) {
    jpeg_destroy_decompress(&info);
    return true;
  }
  info.out_color_space = JCS_RGB;
  info.scale_num = static_cast<unsigned int>(decoding.eighths);
  info.scale_denom = 8;
  if (decoding.eighths < 8) {
    // Reduced, the image is averaged onto far fewer pixels: the faster transform and plain
    // chroma upsampling leave nothing there that the averaging would keep.
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
  }
  jpeg_start_decompress(&info);
  const auto width = static_cast<std::size_t>(info.output_width);
  const std::array<float, 256>& linear = LinearTable();
  decoding.line.resize(width * 3);
  decoding.row.resize(width);
  while (info.output_scanline < info.output_height) {
    JSAMPROW line = decoding.line.data();
    jpeg_read_scanlines(&info, &line, 1);
    for (std::size_t x = 0; x < width; ++x) {
      const JSAMPLE* sample = decoding.line.data() + x * 3;
      if (decoding.keep != nullptr) {
        decoding.keep->push_back(static_cast<std::uint32_t>(sample[0]) << 16 |
                                 static_cast<std::uint32_t>(sample[1]) << 8 | sample[2]);
      } else {
        decoding.row[x] = {linear[sample[0]], linear[sample[1]], linear[sample[2]]};
      }
    }
    if (decoding.take != nullptr) (*decoding.take)(decoding.row.data());
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// Decodes as asked; throws std::runtime_error when libjpeg gives up or the size is refused.
void Decode(std::span<const std::uint8_t> bytes, Decoding& decoding) {
  ErrorManager errors;
  if (!DecodeInto(bytes, errors, decoding)) {
    if (!decoding.size_error.empty()) throw std::runtime_error(decoding.size_error);
    throw std::runtime_error(std::string("not a readable JPEG image (") + errors.message + ")");
  }
}

// A side of the image decoded at `eighths` / 8 of its size, as libjpeg rounds it (up).
int ScaledSide(int side, int eighths) {
  return static_cast<int>((static_cast<std::int64_t>(side) * eighths + 7) / 8);
}

// The smallest scale (in eighths) at which the image still has at least as many pixels each way
// as the box it fills: libjpeg then leaves out most of its inverse transform (which at a reduced
// scale averages the pixels it leaves out, as the averaging onto the box's pixels does) and of
// its colour conversion, and the averaging onto the box's pixels has the least to do. An image
// of the whole screen, or one not larger than its box, is decoded whole.
int EighthsFor(int width, int height, const CellBox& box, int cell_height) {
  const int box_width = box.columns * kCellWidth;
  const int box_height = box.rows * cell_height;
  for (int eighths = 1; eighths < 8; ++eighths) {
    if (ScaledSide(width, eighths) >= box_width && ScaledSide(height, eighths) >= box_height) {
      return eighths;
    }
  }
  return 8;
}

}  // namespace

DecodedImage DecodeJpeg(std::span<const std::uint8_t> bytes) {
  DecodedImage image;
  Decoding size;
  size.size_only = true;
  Decode(bytes, size);
  image.width = size.width;
  image.height = size.height;
  image.pixels.reserve(static_cast<std::size_t>(image.width) *
                       static_cast<std::size_t>(image.height));
  Decoding whole;
  whole.keep = &image.pixels;
  Decode(bytes, whole);
  return image;
}

std::vector<std::uint8_t> ReadJpegImage(const ReadRequest& request) {
  Decoding size;
  size.size_only = true;
  Decode(request.bytes, size);
  CheckWholeImage(request, size.coefficients);
  const int rows = ImageLayoutOf(request);
  const int cell_height = GlyphCache::CellHeightOf(rows);
  const int eighths =
      EighthsFor(size.width, size.height, ImageBoxOf(size.width, size.height, rows), cell_height);
  const ImageRows image{ScaledSide(size.width, eighths), ScaledSide(size.height, eighths),
                        [&request, eighths](const ImageRows::RowTaker& take) {
                          Decoding decoding;
                          decoding.eighths = eighths;
                          decoding.take = &take;
                          Decode(request.bytes, decoding);
                        }};
  return PictureOfImageRows(image, size.width, size.height, request);
}

bool RecognisesJpegImage(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

}  // namespace converter

#include "converter/formats/webp_reader.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "converter/formats/image_reader.h"
#include "converter/matching/colour_error.h"
#include "converter/matching/image_fit.h"

namespace converter {
namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 400;

[[noreturn]] void Unreadable(std::string_view why) {
  throw std::runtime_error("not a readable WebP image (" + std::string(why) + ")");
}

// Rows of RGBA pixels in linear light, each composited on black by its alpha.
ImageRows RgbaRows(const std::uint8_t* rgba, int width, int height, int stride) {
  return {
      width, height, [=](const ImageRows::RowTaker& take) {
        const std::array<float, 256>& linear = LinearTable();
        std::vector<LinearColour> row(static_cast<std::size_t>(width));
        for (int y = 0; y < height; ++y) {
          const std::uint8_t* pixel = rgba + static_cast<std::ptrdiff_t>(y) * stride;
          for (std::size_t x = 0; x < row.size(); ++x, pixel += 4) {
            const float cover = static_cast<float>(pixel[3]) / 255.0F;
            row[x] = {linear[pixel[0]] * cover, linear[pixel[1]] * cover, linear[pixel[2]] * cover};
          }
          take(row.data());
        }
      }};
}

// The image's RGBA pixels on black as 0xRRGGBB, for the check whether it is a picture's own.
DecodedImage OnBlack(const std::uint8_t* rgba, int width, int height, int stride) {
  DecodedImage image{width, height, {}};
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* pixel = rgba + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x, pixel += 4) {
      const auto on_black = [&](int channel) {
        return static_cast<std::uint32_t>((pixel[channel] * pixel[3] + 127) / 255);
      };
      image.pixels.push_back(on_black(0) << 16 | on_black(1) << 8 | on_black(2));
    }
  }
  return image;
}

struct AnimationCloser {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

std::vector<std::uint8_t> FirstFrame(const ReadRequest& request) {
  const WebPData data{request.bytes.data(), request.bytes.size()};
  WebPAnimDecoderOptions options;
  if (WebPAnimDecoderOptionsInit(&options) == 0) Unreadable("libwebp too old");
  options.color_mode = MODE_RGBA;
  const std::unique_ptr<WebPAnimDecoder, AnimationCloser> decoder(
      WebPAnimDecoderNew(&data, &options));
  if (decoder == nullptr) Unreadable("a broken animation");
  WebPAnimInfo info{};
  if (WebPAnimDecoderGetInfo(decoder.get(), &info) == 0) Unreadable("a broken animation");
  const auto width = static_cast<int>(info.canvas_width);
  const auto height = static_cast<int>(info.canvas_height);
  CheckImageSize(width, height);
  std::uint8_t* canvas = nullptr;
  int timestamp = 0;
  if (WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) == 0) {
    Unreadable("its first frame cannot be decoded");
  }
  if (width == kScreenWidth && height == kScreenHeight) {
    return PictureOfWholeImage(OnBlack(canvas, width, height, width * 4), request);
  }
  return PictureOfImageRows(RgbaRows(canvas, width, height, width * 4), width, height, request);
}

struct BufferFreer {
  void operator()(WebPDecBuffer* buffer) const { WebPFreeDecBuffer(buffer); }
};

}  // namespace

std::vector<std::uint8_t> ReadWebpImage(const ReadRequest& request) {
  WebPDecoderConfig config;
  if (WebPInitDecoderConfig(&config) == 0) Unreadable("libwebp too old");
  const VP8StatusCode features =
      WebPGetFeatures(request.bytes.data(), request.bytes.size(), &config.input);
  if (features != VP8_STATUS_OK) {
    Unreadable(features == VP8_STATUS_NOT_ENOUGH_DATA ? "the file ends early" : "not WebP data");
  }
  const int width = config.input.width;
  const int height = config.input.height;
  CheckImageSize(width, height);
  const auto pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  if (config.input.has_animation != 0) {
    // The animation's canvas, the one before it and the frame decoded onto it, 4 bytes a pixel.
    CheckWholeImage(request, pixels * 12);
    return FirstFrame(request);
  }
  // Lossless data is decoded whole (its pixels refer back to any before them), 4 bytes a
  // pixel; lossy data a few rows at a time.
  constexpr int kLossless = 2;
  if (config.input.format == kLossless) {
    CheckWholeImage(request, pixels * 4);
  }
  // Far larger than its box: decoded straight to at least the box's size, aspect kept.
  const int rows = ImageLayoutOf(request);
  const CellBox box = ImageBoxOf(width, height, rows);
  const int box_width = box.columns * kCellWidth;
  const int box_height = box.rows * GlyphCache::CellHeightOf(rows);
  const bool whole_screen = width == kScreenWidth && height == kScreenHeight;
  const double scale =
      std::max(static_cast<double>(box_width) / width, static_cast<double>(box_height) / height);
  if (!whole_screen && scale < 0.5) {
    config.options.use_scaling = 1;
    config.options.scaled_width = std::max(1, static_cast<int>(std::ceil(width * scale)));
    config.options.scaled_height = std::max(1, static_cast<int>(std::ceil(height * scale)));
  }
  config.output.colorspace = MODE_RGBA;
  const VP8StatusCode decoded = WebPDecode(request.bytes.data(), request.bytes.size(), &config);
  const std::unique_ptr<WebPDecBuffer, BufferFreer> output(&config.output);
  if (decoded != VP8_STATUS_OK) {
    Unreadable(decoded == VP8_STATUS_NOT_ENOUGH_DATA ? "the file ends early" : "broken data");
  }
  const WebPRGBABuffer& rgba = config.output.u.RGBA;
  const int out_width = config.output.width;
  const int out_height = config.output.height;
  if (whole_screen) {
    return PictureOfWholeImage(OnBlack(rgba.rgba, out_width, out_height, rgba.stride), request);
  }
  return PictureOfImageRows(RgbaRows(rgba.rgba, out_width, out_height, rgba.stride), width, height,
                            request);
}

bool RecognisesWebpImage(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 12 &&
         std::string_view(reinterpret_cast<const char*>(bytes.data()), 4) == "RIFF" &&
         std::string_view(reinterpret_cast<const char*>(bytes.data()) + 8, 4) == "WEBP";
}

}  // namespace converter

#include "converter/formats/gif_reader.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "converter/formats/image_reader.h"

namespace converter {
namespace {

struct MemoryInput {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

int ReadGifBytes(GifFileType* gif, GifByteType* out, int count) {
  auto* input = static_cast<MemoryInput*>(gif->UserData);
  const std::size_t wanted = static_cast<std::size_t>(std::max(count, 0));
  const std::size_t given = std::min(wanted, input->bytes.size() - input->at);
  std::memcpy(out, input->bytes.data() + input->at, given);
  input->at += given;
  return static_cast<int>(given);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

[[noreturn]] void Unreadable(int error) {
  const char* text = GifErrorString(error);
  throw std::runtime_error(std::string("not a readable GIF image (") +
                           (text != nullptr ? text : "unknown error") + ")");
}

// Reads the frame described last into the screen, its transparent colour left black.
void ReadFrame(GifFileType* gif, int transparent, DecodedImage& screen) {
  const GifImageDesc& frame = gif->Image;
  const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
  if (colours == nullptr) throw std::runtime_error("not a readable GIF image (no colour table)");
  if (frame.Width <= 0 || frame.Height <= 0) return;
  std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
  // The rows in the order the file holds them: interlaced in four passes, else top to bottom.
  std::vector<int> order;
  if (frame.Interlace) {
    for (const auto& [first, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
      for (int y = first; y < frame.Height; y += step) order.push_back(y);
    }
  } else {
    for (int y = 0; y < frame.Height; ++y) order.push_back(y);
  }
  for (const int y : order) {
    if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) Unreadable(gif->Error);
    const int screen_y = frame.Top + y;
    if (screen_y < 0 || screen_y >= screen.height) continue;
    for (int x = 0; x < frame.Width; ++x) {
      const int screen_x = frame.Left + x;
      const int index = line[static_cast<std::size_t>(x)];
      if (screen_x < 0 || screen_x >= screen.width || index == transparent ||
          index >= colours->ColorCount) {
        continue;
      }
      const GifColorType& colour = colours->Colors[index];
      screen.pixels[static_cast<std::size_t>(screen_y) * static_cast<std::size_t>(screen.width) +
                    static_cast<std::size_t>(screen_x)] =
          static_cast<std::uint32_t>(colour.Red) << 16 |
          static_cast<std::uint32_t>(colour.Green) << 8 | colour.Blue;
    }
  }
}

}  // namespace

DecodedImage DecodeGif(std::span<const std::uint8_t> bytes, const ReadRequest* request) {
  MemoryInput input{bytes};
  int error = 0;
  const std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&input, ReadGifBytes, &error));
  if (gif == nullptr) Unreadable(error);
  CheckImageSize(gif->SWidth, gif->SHeight);
  // The screen's pixels, and the order of a frame's rows.
  const auto pixels =
      static_cast<std::uint64_t>(gif->SWidth) * static_cast<std::uint64_t>(gif->SHeight);
  if (request != nullptr) {
    CheckWholeImage(*request, pixels * sizeof(std::uint32_t) +
                                  static_cast<std::uint64_t>(gif->SHeight) * sizeof(int));
  }
  DecodedImage screen{gif->SWidth, gif->SHeight, {}};
  screen.pixels.assign(
      static_cast<std::size_t>(screen.width) * static_cast<std::size_t>(screen.height), 0);
  int transparent = -1;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) Unreadable(gif->Error);
    if (type == TERMINATE_RECORD_TYPE) {
      throw std::runtime_error("not a readable GIF image (no frame)");
    }
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* extension = nullptr;
      if (DGifGetExtension(gif.get(), &code, &extension) == GIF_ERROR) Unreadable(gif->Error);
      // The graphics control block: its transparent colour, if it has one.
      if (code == GRAPHICS_EXT_FUNC_CODE && extension != nullptr && extension[0] >= 4) {
        transparent = (extension[1] & 1) != 0 ? extension[4] : -1;
      }
      while (extension != nullptr) {
        if (DGifGetExtensionNext(gif.get(), &extension) == GIF_ERROR) Unreadable(gif->Error);
      }
      continue;
    }
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif.get()) == GIF_ERROR) Unreadable(gif->Error);
      ReadFrame(gif.get(), transparent, screen);
      return screen;
    }
  }
}

std::vector<std::uint8_t> ReadGifImage(const ReadRequest& request) {
  return PictureOfWholeImage(DecodeGif(request.bytes, &request), request);
}

bool RecognisesGifImage(std::span<const std::uint8_t> bytes) {
  const std::string_view start(reinterpret_cast<const char*>(bytes.data()),
                               std::min<std::size_t>(bytes.size(), 6));
  return start == "GIF87a" || start == "GIF89a";
}

}  // namespace converter

#include "converter/formats/gif_image.h"

#include <gif_lib.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "console/pc_colours.h"
#include "converter/glyphs/raster.h"

namespace converter {
namespace {

constexpr int kColours = 16;
constexpr int kColourResolution = 8;
constexpr std::array<GifByteType, 11> kLoopApplication = {'N', 'E', 'T', 'S', 'C', 'A',
                                                          'P', 'E', '2', '.', '0'};
// Sub-block 1 of the loop extension: repeat count 0, for ever.
constexpr std::array<GifByteType, 3> kLoopForever = {1, 0, 0};

int AppendBytes(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::string*>(gif->UserData);
  out->append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
  return length;
}

// Closes the file on every way out; giflib frees it then.
class GifWriter {
 public:
  explicit GifWriter(std::string& out) {
    int error = 0;
    gif_ = EGifOpen(&out, AppendBytes, &error);
    if (gif_ == nullptr) Fail(error);
  }
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;
  ~GifWriter() {
    if (gif_ != nullptr) {
      int error = 0;
      EGifCloseFile(gif_, &error);
    }
  }

  void Check(int result) const {
    if (result == GIF_ERROR) Fail(gif_->Error);
  }
  GifFileType* Get() const { return gif_; }

  // Writes the trailer and closes the file.
  void Close() {
    int error = 0;
    const int result = EGifCloseFile(gif_, &error);
    gif_ = nullptr;
    if (result == GIF_ERROR) Fail(error);
  }

 private:
  [[noreturn]] static void Fail(int error) {
    const char* text = GifErrorString(error);
    throw std::runtime_error(std::string("GIF encoding failed: ") + (text != nullptr ? text : "?"));
  }

  GifFileType* gif_ = nullptr;
};

void PutFrame(GifWriter& writer, const Raster& raster, int delay) {
  if (delay > 0) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    std::array<GifByteType, 4> extension{};
    const std::size_t length = EGifGCBToExtension(&control, extension.data());
    writer.Check(EGifPutExtension(writer.Get(), GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length),
                                  extension.data()));
  }
  writer.Check(EGifPutImageDesc(writer.Get(), 0, 0, raster.width, raster.height, false, nullptr));
  std::vector<GifPixelType> line(static_cast<std::size_t>(raster.width));
  for (int y = 0; y < raster.height; ++y) {
    std::memcpy(line.data(), raster.colours.data() + static_cast<std::size_t>(y) * line.size(),
                line.size());
    writer.Check(EGifPutLine(writer.Get(), line.data(), raster.width));
  }
}

}  // namespace

bool AnyBlinks(const Canvas& canvas) {
  for (int row = 1; row <= canvas.Rows(); ++row) {
    for (int column = 1; column <= Canvas::Columns(); ++column) {
      const console::Cell& cell = canvas.At(column, row);
      // A blinking blank looks the same in both phases.
      if (console::Blinks(cell.attr) && cell.ch != ' ' &&
          console::ForegroundOf(cell.attr) != console::BackgroundOf(cell.attr)) {
        return true;
      }
    }
  }
  return false;
}

std::string GifImage(const Canvas& canvas, const CellGlyphs& glyphs, int cell_width) {
  std::array<GifColorType, kColours> colours{};
  for (int colour = 0; colour < kColours; ++colour) {
    const std::uint32_t rgb = console::VgaColour(colour);
    colours[static_cast<std::size_t>(colour)] = GifColorType{
        static_cast<GifByteType>(rgb >> 16), static_cast<GifByteType>((rgb >> 8) & 0xFF),
        static_cast<GifByteType>(rgb & 0xFF)};
  }
  ColorMapObject* map = GifMakeMapObject(kColours, colours.data());
  if (map == nullptr) throw std::runtime_error("GIF encoding failed: no memory for the palette");
  const Raster visible = RasterOf(canvas, glyphs, BlinkPhase::kVisible, cell_width);
  const bool moves = AnyBlinks(canvas);
  std::string out;
  try {
    GifWriter writer(out);
    EGifSetGifVersion(writer.Get(), moves);
    writer.Check(
        EGifPutScreenDesc(writer.Get(), visible.width, visible.height, kColourResolution, 0, map));
    if (moves) {
      writer.Check(EGifPutExtensionLeader(writer.Get(), APPLICATION_EXT_FUNC_CODE));
      writer.Check(EGifPutExtensionBlock(writer.Get(), static_cast<int>(kLoopApplication.size()),
                                         kLoopApplication.data()));
      writer.Check(EGifPutExtensionBlock(writer.Get(), static_cast<int>(kLoopForever.size()),
                                         kLoopForever.data()));
      writer.Check(EGifPutExtensionTrailer(writer.Get()));
      PutFrame(writer, visible, kVisibleDelay);
      PutFrame(writer, RasterOf(canvas, glyphs, BlinkPhase::kHidden, cell_width), kHiddenDelay);
    } else {
      PutFrame(writer, visible, 0);
    }
    writer.Close();
  } catch (...) {
    GifFreeMapObject(map);
    throw;
  }
  GifFreeMapObject(map);
  return out;
}

std::string WriteGif(const WriteRequest& request) {
  return GifImage(request.canvas, request.glyphs.ForCanvas(request.canvas), request.cell_width);
}

}  // namespace converter

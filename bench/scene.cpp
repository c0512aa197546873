#include "bench/scene.h"

#include <cstdint>

namespace bench {
namespace {

// Cell codes: pattern number * 20 + colour.
constexpr int Code(int pattern, int colour) {
  return pattern * 20 + colour;
}
constexpr int kBlock = 1, kLightShade = 2, kMediumShade = 3, kVertical = 5, kHorizontal = 6,
              kTopLeft = 7, kTopRight = 8, kBottomLeft = 9, kBottomRight = 10;

bool Inside(int column, int row, int left, int top, int right, int bottom) {
  return column >= left && column <= right && row >= top && row <= bottom;
}

// A landscape: sky in light shade, a sun, a framed house, a tree, empty air with a few birds,
// and fields at the bottom. Positions scale with the layout's height.
int SceneCode(int column, int row, int rows) {
  const auto at = [rows](int twenty_fifths) { return 2 + twenty_fifths * (rows - 2) / 25; };
  const int sky_end = at(6), ground = at(18);
  if (Inside(column, row, 62, at(1), 69, at(4))) return Code(kBlock, 14);
  if (row <= sky_end) return Code(kLightShade, 9);
  // The house with its double frame.
  const int left = 12, right = 34, top = at(9), bottom = ground - 1;
  if (Inside(column, row, left, top, right, bottom)) {
    if (column == left && row == top) return Code(kTopLeft, 15);
    if (column == right && row == top) return Code(kTopRight, 15);
    if (column == left && row == bottom) return Code(kBottomLeft, 15);
    if (column == right && row == bottom) return Code(kBottomRight, 15);
    if (row == top || row == bottom) return Code(kHorizontal, 15);
    if (column == left || column == right) return Code(kVertical, 15);
    if (Inside(column, row, 18, top + 2, 22, top + 4)) return Code(kBlock, 11);
    return Code(kBlock, 4);
  }
  // The tree: a crown in two greens on a brown trunk.
  if (Inside(column, row, 48, at(10), 58, at(14))) return Code((column + row) % 3 == 0 ? 3 : 1, 2);
  if (Inside(column, row, 52, at(15), 54, ground - 1)) return Code(kBlock, 6);
  if (row >= ground) return (row + column / 8) % 2 == 0 ? Code(kBlock, 2) : Code(kMediumShade, 10);
  // Birds in the air.
  if ((column * 7 + row * 13) % 61 == 0) return Code(kBlock, 8);
  return 0;
}

}  // namespace

// The grid of a picture whose canvas cells (columns 1 to 79, rows 2 to rows - 1) get `code`.
template <typename CodeOf>
std::string Grid(int rows, CodeOf code) {
  std::string bytes(static_cast<std::size_t>(80 * rows), '\0');
  for (int column = 1; column <= 79; ++column) {
    for (int row = 2; row < rows; ++row) {
      bytes[static_cast<std::size_t>((column - 1) * rows + (row - 1))] =
          static_cast<char>(code(column, row));
    }
  }
  return bytes;
}

std::string LandscapePicture(int rows) {
  return Grid(rows, [rows](int column, int row) { return SceneCode(column, row, rows); });
}

std::string RandomPicture(int rows) {
  std::uint64_t state = 0x5eed;
  return Grid(rows, [&state](int, int) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const auto bits = static_cast<int>(state >> 33);
    return Code(1 + bits % 12, 1 + (bits / 12) % 15);
  });
}

std::string MotionReport(int column, int row) {
  return "\x1b[<35;" + std::to_string(column) + ";" + std::to_string(row) + "M";
}

std::string DragReport(int column, int row) {
  return "\x1b[<32;" + std::to_string(column) + ";" + std::to_string(row) + "M";
}

std::string PressReport(int button, int column, int row) {
  return "\x1b[<" + std::to_string(button) + ";" + std::to_string(column) + ";" +
         std::to_string(row) + "M";
}

std::string ReleaseReport(int button, int column, int row) {
  return "\x1b[<" + std::to_string(button) + ";" + std::to_string(column) + ";" +
         std::to_string(row) + "m";
}

std::string Click(int column, int row) {
  return MotionReport(column, row) + PressReport(0, column, row) + ReleaseReport(0, column, row);
}

}  // namespace bench

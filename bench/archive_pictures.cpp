/*
 * Builds the byte grid of one picture from its number, column by column, one byte per cell. The
 * number seeds the generator, whose draws then pick areas, codes and scattered cells, so their
 * order decides the picture. Later writes cover earlier ones, and row 1, the last row and column
 * 80 stay zero.
 */
#include "bench/archive_pictures.h"

#include <cstdint>

namespace bench {
namespace {

// A small generator of its own, so the pictures do not depend on the library's.
class Sequence {
 public:
  explicit Sequence(int seed)
      : state_((static_cast<std::uint64_t>(seed) + 1) * std::uint64_t{0x9E3779B97F4A7C15}) {}
  int Below(int limit) {
    state_ = state_ * std::uint64_t{6364136223846793005} + std::uint64_t{1442695040888963407};
    // Keeps the upper 31 bits, which fit a non-negative int; `limit` must be at least 1.
    return static_cast<int>((state_ >> 33) % static_cast<std::uint64_t>(limit));
  }

 private:
  std::uint64_t state_;
};

// Cell code: pattern number (1 to 12) * 20 + colour (1 to 15).
char Code(int pattern, int colour) {
  // At most 12 * 20 + 15 = 255, so each code fits one byte.
  return static_cast<char>(pattern * 20 + colour);
}

}  // namespace

std::string ArchivePicture(int index) {
  Sequence random(index);
  const int rows = index % 3 == 0 ? 50 : 25;
  std::string bytes(static_cast<std::size_t>(80 * rows), '\0');
  const auto set = [&bytes, rows](int column, int row, char code) {
    bytes[static_cast<std::size_t>((column - 1) * rows + (row - 1))] = code;
  };
  const bool full = index % 7 == 3;
  const int areas = full ? 0 : 3 + random.Below(25);
  if (full) {
    for (int column = 1; column <= 79; ++column) {
      for (int row = 2; row < rows; ++row)
        set(column, row, Code(1 + random.Below(12), 1 + random.Below(15)));
    }
  }
  for (int area = 0; area < areas; ++area) {
    const int left = 1 + random.Below(79), top = 2 + random.Below(rows - 2);
    // For left = 70 the width draw is 0 to 9, so right ends at 79 at most.
    const int right = left + random.Below(80 - left), bottom = top + random.Below(rows - top);
    const char code = Code(1 + random.Below(12), 1 + random.Below(15));
    for (int column = left; column <= right; ++column) {
      for (int row = top; row <= bottom; ++row) set(column, row, code);
    }
  }
  for (int scattered = random.Below(40); scattered > 0; --scattered) {
    set(1 + random.Below(79), 2 + random.Below(rows - 2),
        Code(1 + random.Below(12), 1 + random.Below(15)));
  }
  return bytes;
}

}  // namespace bench

// The xterm 256-colour palette: its colours, and the entry nearest to a colour.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace console {

// Levels of the 6 x 6 x 6 colour cube of the palette.
inline constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

// 0xRRGGBB of a palette entry from 16 (the cube) to 255 (the grey ramp from 232).
constexpr std::uint32_t Palette256Colour(int index) {
  if (index >= 232) {
    const auto grey = static_cast<std::uint32_t>(8 + 10 * (index - 232));
    return grey << 16 | grey << 8 | grey;
  }
  const int cube = index - 16;
  const auto level = [](int at) {
    return static_cast<std::uint32_t>(kCubeLevels[static_cast<std::size_t>(at)]);
  };
  return level(cube / 36) << 16 | level(cube / 6 % 6) << 8 | level(cube % 6);
}

// Index (16-255) of the palette entry nearest to 0xRRGGBB. The first 16 entries are left out:
// terminals let their users change them.
constexpr int NearestPalette256(std::uint32_t rgb) {
  const auto channel_distance = [](std::uint32_t a, std::uint32_t b, int shift) {
    const int delta = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    return delta * delta;
  };
  int best = 16;
  int best_distance = std::numeric_limits<int>::max();
  for (int index = 16; index < 256; ++index) {
    const std::uint32_t candidate = Palette256Colour(index);
    const int distance = channel_distance(rgb, candidate, 16) +
                         channel_distance(rgb, candidate, 8) + channel_distance(rgb, candidate, 0);
    if (distance < best_distance) {
      best = index;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace console

// Input events as the terminal decoder produces them and the console model consumes them.
#pragma once

#include <cstdint>

namespace console {

// One key of the PC keyboard: a character, or (extended) a key without a character that the
// keyboard buffer holds as 0 followed by its scan code.
struct KeyEvent {
  std::uint8_t code = 0;  // code page 437 character, or the scan code when extended
  bool extended = false;
  bool operator==(const KeyEvent&) const = default;
};

// The codes of the keys that line editing acts on.
inline constexpr std::uint8_t kKeyBackspace = 8;
inline constexpr std::uint8_t kKeyEnter = 13;
inline constexpr std::uint8_t kKeyEscape = 27;

// One mouse report of the terminal, in terminal cells (1-based, not yet clamped to the screen).
struct MouseReport {
  enum class Kind : std::uint8_t { kPress, kRelease, kMotion, kWheel };
  Kind kind = Kind::kMotion;
  // 0 left, 1 middle, 2 right; -1 for a release that does not say which button (legacy form).
  int button = 0;
  int column = 1;
  int row = 1;
  bool operator==(const MouseReport&) const = default;
};

}  // namespace console

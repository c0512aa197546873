/*
 * Cuts a recorded session into terminal reads and writes the matching markers for seeds. Any byte
 * string splits without error.
 */
#include "fuzz/support/recording.h"

#include <cstdint>

namespace fuzz {

namespace {

constexpr std::uint8_t kReadWithPause = 0xFF;
constexpr std::uint8_t kResize = 0xFE;
constexpr std::uint8_t kReadAtOnce = 0xFD;

}  // namespace

std::vector<TerminalRead> SplitRecording(std::string_view data) {
  // There is always an open last read, so a recording that ends in a marker yields an extra empty
  // one.
  std::vector<TerminalRead> reads(1);
  for (std::size_t at = 0; at < data.size(); ++at) {
    const auto byte = static_cast<std::uint8_t>(data[at]);
    if (byte == kReadWithPause || byte == kReadAtOnce) {
      reads.back().pause_after = byte == kReadWithPause;
      reads.emplace_back();
    } else if (byte == kResize) {
      // Missing size bytes default to 80 by 25.
      const auto columns = at + 1 < data.size() ? static_cast<std::uint8_t>(data[at + 1]) : 79;
      const auto rows = at + 2 < data.size() ? static_cast<std::uint8_t>(data[at + 2]) : 24;
      reads.back().pause_after = true;
      reads.back().resize_after = TerminalSize{columns % 200 + 1, rows % 100 + 1};
      reads.emplace_back();
      // Skips the two size bytes, which may themselves equal markers.
      at += 2;
    } else {
      reads.back().bytes += data[at];
    }
  }
  return reads;
}

// Bytes are not escaped; marker values inside would split the read.
std::string RecordRead(std::string_view bytes, bool pause_after) {
  std::string out(bytes);
  out += static_cast<char>(pause_after ? kReadWithPause : kReadAtOnce);
  return out;
}

std::string RecordResize(int columns, int rows) {
  std::string out(1, static_cast<char>(kResize));
  // 120 columns are stored as 119; 201 would wrap to 1.
  out += static_cast<char>((columns - 1) % 200);
  out += static_cast<char>((rows - 1) % 100);
  return out;
}

}  // namespace fuzz

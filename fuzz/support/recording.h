// A recorded terminal session as fuzz input: the bytes a terminal sends, cut into the reads in
// which they arrive, with pauses and size changes between them.
//
//   any byte   terminal input (keys as UTF-8 and escape sequences, mouse reports)
//   0xFF       the end of a read, followed by a pause: an unfinished sequence is taken as it is
//   0xFD       the end of a read, the next one following at once
//   0xFE C R   the end of a read, then the terminal has C % 200 + 1 columns and R % 100 + 1 rows
//
// UTF-8 never holds 0xFD to 0xFF; only a legacy mouse report beyond column or row 220 would.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

struct TerminalSize {
  int columns = 80;
  int rows = 25;
};

struct TerminalRead {
  std::string bytes;
  bool pause_after = false;
  std::optional<TerminalSize> resize_after;
};

std::vector<TerminalRead> SplitRecording(std::string_view data);

// The recording's own form of a read: its bytes and the byte that ends it (for seeds).
std::string RecordRead(std::string_view bytes, bool pause_after = true);
std::string RecordResize(int columns, int rows);

}  // namespace fuzz

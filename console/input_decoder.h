// Terminal input bytes to PC keys and mouse reports. Pure: bytes and the time they arrived go
// in, events come out; an unfinished sequence waits for more bytes until a short pause has passed.
//
// What comes out:
// - typed UTF-8 characters as code page 437 bytes (characters without a code page 437 form are
//   dropped); Enter (13 or 10) as 13, Backspace (127 or 8) as 8, Tab as 9, other control bytes
//   as themselves, a lone Esc (followed by a pause) as 27;
// - cursor, editing and function keys as extended keys with their PC scan codes, from the CSI,
//   SS3 and Linux console forms, modifiers accepted and ignored;
// - Alt with a letter, a digit, '-' or '=' (Esc followed at once by that character) as the
//   extended key of the PC's Alt combination; Alt with any other character is dropped, as are
//   unknown and malformed sequences, always whole;
// - mouse reports in the SGR form (CSI < b ; x ; y M/m) and the legacy form (CSI M b x y).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "console/events.h"

namespace console {

using InputEvent = std::variant<KeyEvent, MouseReport>;
using InputEvents = std::vector<InputEvent>;

class InputDecoder {
 public:
  // How long an unfinished sequence (above all a lone Esc) waits for its next byte.
  static constexpr std::int64_t kEscapeWaitMs = 40;
  // Longest sequence taken; a longer one is dropped up to its end.
  static constexpr std::size_t kMaxSequenceBytes = 64;

  // Decodes bytes that arrived at `now_ms` (any monotonic clock in milliseconds) and appends the
  // events they finish. An unfinished sequence whose pause has already passed is finished first.
  void Feed(std::string_view bytes, std::int64_t now_ms, InputEvents& out);

  // True while the input ends in an unfinished sequence that waits for more bytes.
  bool NeedsMore() const { return !pending_.empty() || discarding_; }

  // When an unfinished sequence is taken as it stands if no byte arrives before.
  std::optional<std::int64_t> Deadline() const;

  // Finishes the unfinished sequence when its deadline has passed at `now_ms`.
  void Timeout(std::int64_t now_ms, InputEvents& out);

  // Finishes the unfinished sequence now: a lone Esc becomes the Esc key, Esc O the key Alt-O,
  // anything else is dropped.
  void Flush(InputEvents& out);

 private:
  void DecodePending(InputEvents& out);
  bool SkipDiscarded(std::size_t& at);

  std::string pending_;      // bytes not yet decoded: at most one unfinished sequence
  bool discarding_ = false;  // dropping the rest of an overlong sequence
  std::int64_t last_byte_ms_ = 0;
};

}  // namespace console

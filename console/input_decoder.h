// Terminal input bytes to PC keys and mouse reports. Pure: bytes and the time they arrived go
// in, events come out; an unfinished sequence waits for more bytes until a short pause has passed.
//
// What comes out:
// - typed UTF-8 characters as code page 437 bytes (characters without a code page 437 form are
//   dropped); Enter (13) as 13, LF (10, the PC's Ctrl-Enter) as 10, Backspace (127 or 8) as 8,
//   Tab as 9, other control bytes as themselves, a lone Esc (followed by a pause) as 27;
// - cursor, editing and function keys as extended keys with their PC scan codes, from the CSI,
//   SS3 and Linux console forms, modifiers accepted and ignored;
// - Alt with a letter, a digit, '-' or '=' (Esc followed at once by that character) as the
//   extended key of the PC's Alt combination; Alt with any other character is dropped, as are
//   unknown and malformed sequences, always whole;
// - Esc followed at once by a control byte as the PC's Alt combination with that key: Alt-Enter
//   and Alt-Backspace as their extended keys, any other (Alt-Tab among them) dropped; Esc Esc
//   followed by a key sequence (Alt with a cursor key, as some terminals send it) as that key;
// - string sequences (ESC ] ..., ESC P ..., ESC _ ..., ESC ^ ..., ESC X ...: terminal replies,
//   never keys) dropped up to their end, BEL or ESC \, without being stored; an Esc that starts
//   anything else ends them as well. Esc with one of these letters followed by a pause is still
//   the key Alt-P or Alt-X;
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
  bool NeedsMore() const { return !pending_.empty() || discarding_ || in_string_; }

  // Bytes kept of the unfinished sequence; never more than kMaxSequenceBytes.
  std::size_t PendingBytes() const { return pending_.size(); }

  // When an unfinished sequence is taken as it stands if no byte arrives before.
  std::optional<std::int64_t> Deadline() const;

  // Finishes the unfinished sequence when its deadline has passed at `now_ms`.
  void Timeout(std::int64_t now_ms, InputEvents& out);

  // Finishes the unfinished sequence now: a lone Esc becomes the Esc key, Esc O the key Alt-O
  // (likewise Esc P and Esc X), Esc Esc two Esc keys, anything else is dropped.
  void Flush(InputEvents& out);

 private:
  void DecodePending(InputEvents& out);
  std::size_t Decode(std::string_view in, InputEvents& out);
  bool SkipDiscarded(std::string_view in, std::size_t& at);

  std::string pending_;      // bytes not yet decoded: at most one unfinished sequence
  bool discarding_ = false;  // dropping the rest of an overlong sequence
  bool in_string_ = false;   // dropping the body of a string sequence up to its end
  std::int64_t last_byte_ms_ = 0;
};

}  // namespace console

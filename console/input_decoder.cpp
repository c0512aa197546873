// Terminal input bytes to PC keys and mouse reports.
#include "console/input_decoder.h"

#include <array>
#include <cctype>

#include "console/cp437.h"

namespace console {
namespace {

// Bytes of the terminal's input: the escape that starts a sequence, and the bell that may end a
// string.
constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kBell = 0x07;

// PC scan codes of the keys without a character.
constexpr std::uint8_t kScanHome = 71;
constexpr std::uint8_t kScanUp = 72;
constexpr std::uint8_t kScanPageUp = 73;
constexpr std::uint8_t kScanLeft = 75;
constexpr std::uint8_t kScanRight = 77;
constexpr std::uint8_t kScanEnd = 79;
constexpr std::uint8_t kScanDown = 80;
constexpr std::uint8_t kScanPageDown = 81;
constexpr std::uint8_t kScanInsert = 82;
constexpr std::uint8_t kScanDelete = 83;
constexpr std::uint8_t kScanShiftTab = 15;
constexpr std::uint8_t kScanAltO = 24;
constexpr std::uint8_t kScanAltEnter = 28;
constexpr std::uint8_t kScanAltBackspace = 14;

// The PC scan code of function key Fn, n from 1 to 12: F1-F10 are 59-68, F11 and F12 came later
// and have codes apart.
constexpr std::uint8_t FunctionKey(int n) {
  return static_cast<std::uint8_t>(n <= 10 ? 58 + n : 133 + (n - 11));
}

// Largest value kept of a numeric parameter; longer digit runs saturate.
constexpr int kMaxParameter = 100000;
constexpr std::size_t kMaxParameters = 16;

enum class Status : std::uint8_t { kDone, kNeedMore };

// The outcome of decoding the front of the input: how many bytes it took, or that it needs more.
// `overlong` marks a sequence cut off at the length bound, whose rest is still to be dropped;
// `string` the start of a string sequence, whose body is still to be dropped.
struct Step {
  Status status = Status::kDone;
  std::size_t length = 0;
  bool overlong = false;
  bool string = false;
};

Step Done(std::size_t length) {
  return Step{Status::kDone, length, false, false};
}

Step NeedMore() {
  return Step{Status::kNeedMore, 0, false, false};
}

std::uint8_t Byte(std::string_view in, std::size_t at) {
  return static_cast<std::uint8_t>(in[at]);
}

void EmitKey(InputEvents& out, std::uint8_t code) {
  out.emplace_back(KeyEvent{code, false});
}

void EmitScan(InputEvents& out, std::uint8_t scan) {
  if (scan != 0) out.emplace_back(KeyEvent{scan, true});
}

// The numeric parameters of a sequence, "1;5" giving {1, 5}; an empty one counts as 0.
struct Parameters {
  std::array<int, kMaxParameters> values{};
  std::size_t count = 0;
  bool numeric = true;  // false when a byte other than digits, ';' and ':' occurs
};

Parameters ParseParameters(std::string_view text) {
  Parameters params;
  if (text.empty()) return params;
  params.count = 1;
  for (const char ch : text) {
    if (ch == ';' || ch == ':') {
      if (params.count == kMaxParameters) {
        params.numeric = false;
        break;
      }
      ++params.count;
    } else if (ch >= '0' && ch <= '9') {
      int& value = params.values[params.count - 1];
      value = value >= kMaxParameter ? kMaxParameter : value * 10 + (ch - '0');
    } else {
      params.numeric = false;
      break;
    }
  }
  return params;
}

// A key of a terminal sequence and the PC scan code it stands for.
template <typename Key>
struct ScanOf {
  Key key;
  std::uint8_t scan;
};

// The final bytes of the CSI and SS3 forms of the cursor keys, Home, End and F1-F4.
constexpr std::array<ScanOf<char>, 10> kScansOfFinals = {{
    {'A', kScanUp},
    {'B', kScanDown},
    {'C', kScanRight},
    {'D', kScanLeft},
    {'H', kScanHome},
    {'F', kScanEnd},
    {'P', FunctionKey(1)},
    {'Q', FunctionKey(2)},
    {'R', FunctionKey(3)},
    {'S', FunctionKey(4)},
}};

// The numbers of the form CSI n ~: the editing keys (in both the xterm and the rxvt numbering of
// Home and End) and F1-F12, whose numbers leave gaps at 16 and 22.
constexpr std::array<ScanOf<int>, 20> kScansOfTildeNumbers = {{
    {1, kScanHome},       {2, kScanInsert},      {3, kScanDelete},      {4, kScanEnd},
    {5, kScanPageUp},     {6, kScanPageDown},    {7, kScanHome},        {8, kScanEnd},
    {11, FunctionKey(1)}, {12, FunctionKey(2)},  {13, FunctionKey(3)},  {14, FunctionKey(4)},
    {15, FunctionKey(5)}, {17, FunctionKey(6)},  {18, FunctionKey(7)},  {19, FunctionKey(8)},
    {20, FunctionKey(9)}, {21, FunctionKey(10)}, {23, FunctionKey(11)}, {24, FunctionKey(12)},
}};

// The keys that have an Alt combination on the PC, by keyboard row, and the scan code of each
// row's first key; the others of a row follow one by one.
struct AltRow {
  std::string_view keys;
  std::uint8_t first_scan;
};
constexpr std::array<AltRow, 4> kAltRows = {{
    {"qwertyuiop", 16},
    {"asdfghjkl", 30},
    {"zxcvbnm", 44},
    {"1234567890-=", 120},
}};

// The scan code of a key in a table (0: none).
template <typename Key, std::size_t N>
std::uint8_t Lookup(const std::array<ScanOf<Key>, N>& table, Key key) {
  for (const ScanOf<Key>& entry : table) {
    if (entry.key == key) return entry.scan;
  }
  return 0;
}

// Scan code of a cursor or function key by the final byte of its CSI or SS3 form (0: none).
std::uint8_t ScanOfFinal(char final_byte) {
  return Lookup(kScansOfFinals, final_byte);
}

// Scan code of a key of the form CSI n ~ (0: none).
std::uint8_t ScanOfTildeNumber(int number) {
  return Lookup(kScansOfTildeNumbers, number);
}

// Scan code of the PC's Alt combination with a character (0: the PC has none); upper and lower
// case letters give the same key.
std::uint8_t ScanOfAlt(std::uint8_t ch) {
  const auto lower = static_cast<char>(std::tolower(ch));
  for (const AltRow& row : kAltRows) {
    const std::size_t at = row.keys.find(lower);
    if (at != std::string_view::npos) return static_cast<std::uint8_t>(row.first_scan + at);
  }
  return 0;
}

// A mouse report from the button byte of either form: bit 64 wheel, bit 32 motion, the low two
// bits the button (3: released, in the legacy form); modifier bits 4, 8 and 16 do not matter.
void EmitMouse(InputEvents& out, int code, int column, int row, bool released) {
  if ((code & 128) != 0) return;  // buttons beyond the fifth: nothing of the PC mouse
  MouseReport report;
  report.column = column;
  report.row = row;
  report.button = code & 3;
  if ((code & 64) != 0) {
    report.kind = MouseReport::Kind::kWheel;
  } else if ((code & 32) != 0) {
    report.kind = MouseReport::Kind::kMotion;
  } else if (released || report.button == 3) {
    report.kind = MouseReport::Kind::kRelease;
    if (report.button == 3) report.button = -1;
  } else {
    report.kind = MouseReport::Kind::kPress;
  }
  out.emplace_back(report);
}

// A legacy coordinate byte: value + 32. Bytes below 33 stand for positions the form cannot
// carry (beyond column 223), which lie outside the emulated screen in any case.
int LegacyCoordinate(std::uint8_t byte) {
  return byte > 32 ? byte - 32 : 224;
}

// CSI M b x y: three raw bytes that are never UTF-8.
Step DecodeLegacyMouse(std::string_view in, InputEvents& out) {
  if (in.size() < 6) return NeedMore();
  const std::uint8_t code = Byte(in, 3);
  if (code >= 32) {
    EmitMouse(out, code - 32, LegacyCoordinate(Byte(in, 4)), LegacyCoordinate(Byte(in, 5)), false);
  }
  return Done(6);
}

// CSI < b ; x ; y M (press, motion, wheel) or m (release).
void DecodeSgrMouse(std::string_view params_text, char final_byte, InputEvents& out) {
  const Parameters params = ParseParameters(params_text);
  if (!params.numeric || params.count != 3) return;
  EmitMouse(out, params.values[0], params.values[1], params.values[2], final_byte == 'm');
}

// The events of a complete CSI sequence, given its parameter bytes and final byte.
void DecodeCsiSequence(std::string_view params_text, char final_byte, InputEvents& out) {
  if (!params_text.empty() && params_text.front() == '<') {
    if (final_byte == 'M' || final_byte == 'm') {
      DecodeSgrMouse(params_text.substr(1), final_byte, out);
    }
    return;
  }
  const Parameters params = ParseParameters(params_text);
  if (!params.numeric) return;
  if (final_byte == '~') {
    if (params.count >= 1) EmitScan(out, ScanOfTildeNumber(params.values[0]));
  } else if (final_byte == 'Z') {
    EmitScan(out, kScanShiftTab);
  } else {
    EmitScan(out, ScanOfFinal(final_byte));
  }
}

// Scans a sequence from `start`: parameter and intermediate bytes (0x20-0x3F), then a final byte
// (0x40-0x7E) whose position it returns in `final_at`. Another byte ends the sequence as
// malformed: the bytes before it are dropped and it is decoded on its own.
Step ScanSequence(std::string_view in, std::size_t start, std::size_t& final_at) {
  for (std::size_t at = start;; ++at) {
    if (at >= InputDecoder::kMaxSequenceBytes) return Step{Status::kDone, at, true};
    if (at >= in.size()) return NeedMore();
    const std::uint8_t byte = Byte(in, at);
    if (byte >= 0x40 && byte <= 0x7E) {
      final_at = at;
      return Done(at + 1);
    }
    if (byte < 0x20 || byte > 0x3F) return Done(at);
  }
}

// CSI < b ; x ; y M or m with one to five digits a number, the form of nearly every report a
// mouse sends, read in one pass; gives its length, or 0 for anything else (a report not yet
// complete, longer numbers, empty or other parameters), which takes the general way.
std::size_t DecodeSgrMouseQuickly(std::string_view in, InputEvents& out) {
  constexpr std::size_t kMostDigits = 5;  // no clamping at kMaxParameter below this
  std::array<int, 3> values{};
  std::size_t at = 3;  // after ESC [ <
  for (std::size_t param = 0; param < values.size(); ++param) {
    const std::size_t first = at;
    int value = 0;
    for (; at < in.size() && at - first < kMostDigits && in[at] >= '0' && in[at] <= '9'; ++at) {
      value = value * 10 + (in[at] - '0');
    }
    if (at == first || at >= in.size()) return 0;
    const char next = in[at];
    if (param + 1 < values.size() ? next != ';' : next != 'M' && next != 'm') return 0;
    values[param] = value;
    ++at;
  }
  EmitMouse(out, values[0], values[1], values[2], in[at - 1] == 'm');
  return at;
}

// ESC [ ...: the Linux console's function keys, the legacy mouse form, or a CSI sequence.
Step DecodeCsi(std::string_view in, InputEvents& out) {
  if (in.size() < 3) return NeedMore();
  if (in[2] == 'M') return DecodeLegacyMouse(in, out);
  if (in[2] == '<') {
    if (const std::size_t length = DecodeSgrMouseQuickly(in, out)) return Done(length);
  }
  if (in[2] == '[') {
    if (in.size() < 4) return NeedMore();
    const char key = in[3];
    if (key >= 'A' && key <= 'E') {
      EmitScan(out, FunctionKey(1 + (key - 'A')));
      return Done(4);
    }
    return Byte(in, 3) >= 0x20 && Byte(in, 3) <= 0x7E ? Done(4) : Done(3);
  }
  std::size_t final_at = 0;
  const Step step = ScanSequence(in, 2, final_at);
  if (step.status == Status::kDone && !step.overlong && step.length == final_at + 1) {
    DecodeCsiSequence(in.substr(2, final_at - 2), in[final_at], out);
  }
  return step;
}

// ESC O ...: cursor keys, F1-F4 and keypad Enter in the SS3 form, optionally with modifier
// digits; Esc O followed by anything else than a sequence is the key Alt-O.
Step DecodeSs3(std::string_view in, InputEvents& out) {
  if (in.size() < 3) return NeedMore();
  if (Byte(in, 2) < 0x20 || Byte(in, 2) > 0x7E) {
    EmitScan(out, kScanAltO);
    return Done(2);
  }
  std::size_t final_at = 0;
  const Step step = ScanSequence(in, 2, final_at);
  if (step.status == Status::kDone && !step.overlong && step.length == final_at + 1) {
    const char final_byte = in[final_at];
    if (final_byte == 'M') {
      EmitKey(out, kKeyEnter);
    } else if (ParseParameters(in.substr(2, final_at - 2)).numeric) {
      EmitScan(out, ScanOfFinal(final_byte));
    }
  }
  return step;
}

// The letters after Esc that open a string sequence: OSC, DCS, APC, PM and SOS.
bool IsStringIntroducer(char ch) {
  return ch == ']' || ch == 'P' || ch == '_' || ch == '^' || ch == 'X';
}

// Alt with a control key: the PC's extended keys Alt-Enter and Alt-Backspace; Alt-Tab and the
// other combinations give no key.
void EmitAltControl(std::uint8_t control, InputEvents& out) {
  if (control == 13) EmitScan(out, kScanAltEnter);
  if (control == 127 || control == 8) EmitScan(out, kScanAltBackspace);
}

Step DecodeEscape(std::string_view in, InputEvents& out);

// Esc Esc: followed by a key sequence, the Alt form of that key (which the PC does not tell from
// the key itself); otherwise the first Esc is the Esc key and the rest is decoded on its own.
Step DecodeDoubleEscape(std::string_view in, InputEvents& out) {
  if (in.size() < 3) return NeedMore();
  if (in[2] == '[' || in[2] == 'O') {
    InputEvents key;
    Step step = DecodeEscape(in.substr(1), key);
    if (step.status == Status::kNeedMore) return step;
    if (in[2] == '[' || step.length > 2) {  // Esc O alone is the key Alt-O, not a sequence
      out.insert(out.end(), key.begin(), key.end());
      step.length += 1;
      return step;
    }
  }
  EmitKey(out, kKeyEscape);
  return Done(1);
}

// Esc and what follows it at once: a sequence, an Alt combination, or the Esc key itself.
Step DecodeEscape(std::string_view in, InputEvents& out) {
  if (in.size() < 2) return NeedMore();
  const std::uint8_t next = Byte(in, 1);
  if (next == '[') return DecodeCsi(in, out);
  if (next == 'O') return DecodeSs3(in, out);
  if (next == kEsc) return DecodeDoubleEscape(in, out);
  if (IsStringIntroducer(in[1])) {
    if (in.size() < 3) return NeedMore();  // followed by a pause: the Alt key, see Flush
    return Step{Status::kDone, 2, false, true};
  }
  if (next < 0x20 || next == 0x7F) {
    EmitAltControl(next, out);
    return Done(2);
  }
  if (next < 0x80) {
    EmitScan(out, ScanOfAlt(next));
    return Done(2);
  }
  char32_t ch = 0;
  const std::size_t length = DecodeUtf8(in.substr(1), ch);
  if (length == 0) return NeedMore();
  return Done(1 + length);  // Alt with a character beyond ASCII: the PC has no such key
}

// A byte below 128 that starts no sequence.
Step DecodePlainByte(std::uint8_t byte, InputEvents& out) {
  if (byte == 13) {
    EmitKey(out, kKeyEnter);
  } else if (byte == 127 || byte == 8) {
    EmitKey(out, kKeyBackspace);
  } else {
    EmitKey(out, byte);
  }
  return Done(1);
}

// A UTF-8 character, as its code page 437 byte if it has one.
Step DecodeCharacter(std::string_view in, InputEvents& out) {
  char32_t ch = 0;
  const std::size_t length = DecodeUtf8(in, ch);
  if (length == 0) return NeedMore();
  if (ch != U'\uFFFD') {
    if (const auto code = UnicodeToCp437(ch)) EmitKey(out, *code);
  }
  return Done(length);
}

// Decodes the item at the front of the input.
Step DecodeOne(std::string_view in, InputEvents& out) {
  const std::uint8_t byte = Byte(in, 0);
  if (byte == kEsc) return DecodeEscape(in, out);
  if (byte < 0x80) return DecodePlainByte(byte, out);
  return DecodeCharacter(in, out);
}

// Drops the body of a string sequence from `at` up to its end: BEL or ESC \, or an Esc that
// starts anything else, which stays to be decoded. False while the string goes on past the
// input; an Esc at the end of the input stays until its next byte tells.
bool SkipString(std::string_view in, std::size_t& at) {
  const std::size_t end = in.find_first_of("\x07\x1b", at);
  if (end == std::string_view::npos) {
    at = in.size();
    return false;
  }
  if (Byte(in, end) == kBell) {
    at = end + 1;
    return true;
  }
  if (end + 1 == in.size()) {
    at = end;
    return false;
  }
  at = in[end + 1] == '\\' ? end + 2 : end;
  return true;
}

// The keys of an unfinished Esc at the pause: a lone Esc, Esc with a letter that could have
// begun a sequence (Alt-O, Alt-P, Alt-X; the others have no PC key), and Esc Esc before either.
// A sequence begun and not finished is dropped.
void FlushEscape(std::string_view in, InputEvents& out) {
  if (in.starts_with("\x1b\x1b") && (in.size() == 2 || in[2] == 'O')) {
    EmitKey(out, kKeyEscape);
    in.remove_prefix(1);
  }
  if (in == "\x1b") {
    EmitKey(out, kKeyEscape);
  } else if (in.size() == 2 && Byte(in, 0) == kEsc && (in[1] == 'O' || IsStringIntroducer(in[1]))) {
    EmitScan(out, ScanOfAlt(Byte(in, 1)));
  }
}

}  // namespace

void InputDecoder::Feed(std::string_view bytes, std::int64_t now_ms, InputEvents& out) {
  Timeout(now_ms, out);
  if (bytes.empty()) return;
  last_byte_ms_ = now_ms;
  if (pending_.empty()) {
    // Nearly always: the bytes are decoded where they are, and only an unfinished rest is kept.
    const std::size_t used = Decode(bytes, out);
    if (used < bytes.size()) pending_.assign(bytes.substr(used));
    return;
  }
  pending_.append(bytes);
  DecodePending(out);
}

std::optional<std::int64_t> InputDecoder::Deadline() const {
  if (!NeedsMore()) return std::nullopt;
  return last_byte_ms_ + kEscapeWaitMs;
}

void InputDecoder::Timeout(std::int64_t now_ms, InputEvents& out) {
  const auto deadline = Deadline();
  if (deadline && now_ms >= *deadline) Flush(out);
}

void InputDecoder::Flush(InputEvents& out) {
  if (!in_string_) FlushEscape(pending_, out);
  pending_.clear();
  discarding_ = false;
  in_string_ = false;
}

// Decodes everything that is complete; an unfinished sequence stays pending.
void InputDecoder::DecodePending(InputEvents& out) {
  pending_.erase(0, Decode(pending_, out));
}

// Decodes everything of `in` that is complete; gives the bytes taken.
std::size_t InputDecoder::Decode(std::string_view in, InputEvents& out) {
  std::size_t at = 0;
  while (at < in.size()) {
    if (in_string_) {
      if (!SkipString(in, at)) break;
      in_string_ = false;
      continue;
    }
    if (SkipDiscarded(in, at)) continue;
    const Step step = DecodeOne(in.substr(at), out);
    if (step.status == Status::kNeedMore) break;
    discarding_ = step.overlong;
    in_string_ = step.string;
    at += step.length;
  }
  return at;
}

// While the rest of an overlong sequence is dropped: takes one of its bytes (true), or ends the
// dropping at the first byte that cannot belong to it (false).
bool InputDecoder::SkipDiscarded(std::string_view in, std::size_t& at) {
  if (!discarding_) return false;
  const auto byte = static_cast<std::uint8_t>(in[at]);
  if (byte >= 0x20 && byte <= 0x7E) {
    ++at;
    if (byte >= 0x40) discarding_ = false;
    return true;
  }
  discarding_ = false;
  return false;
}

}  // namespace console

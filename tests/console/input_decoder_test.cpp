// The terminal input decoder: bytes and arrival times in, PC keys and mouse reports out.
#include "console/input_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "tests/support/case_names.h"

namespace console {

void PrintTo(const KeyEvent& key, std::ostream* out) {
  *out << (key.extended ? "scan " : "key ") << int{key.code};
}

void PrintTo(const MouseReport& report, std::ostream* out) {
  static const char* const kKinds[] = {"press", "release", "motion", "wheel"};
  *out << kKinds[static_cast<int>(report.kind)] << " button " << report.button << " at "
       << report.column << "," << report.row;
}

}  // namespace console

namespace {

using console::InputDecoder;
using console::InputEvent;
using console::InputEvents;
using console::KeyEvent;
using console::MouseReport;
using Kind = console::MouseReport::Kind;

InputEvent Key(int code) {
  return KeyEvent{static_cast<std::uint8_t>(code), false};
}
InputEvent Scan(int code) {
  return KeyEvent{static_cast<std::uint8_t>(code), true};
}
InputEvent Mouse(Kind kind, int button, int column, int row) {
  return MouseReport{kind, button, column, row};
}

// Everything the bytes give when they arrive at once and a pause follows.
InputEvents DecodeAll(const std::string& bytes) {
  InputDecoder decoder;
  InputEvents events;
  decoder.Feed(bytes, 0, events);
  decoder.Timeout(1000, events);
  return events;
}

// The same bytes arriving one at a time without a pause, then a pause.
InputEvents DecodeByteByByte(const std::string& bytes) {
  InputDecoder decoder;
  InputEvents events;
  for (const char byte : bytes) decoder.Feed(std::string(1, byte), 0, events);
  decoder.Timeout(1000, events);
  return events;
}

struct Case {
  const char* name;
  std::string bytes;
  InputEvents expected;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class DecoderTable : public ::testing::TestWithParam<Case> {};

TEST_P(DecoderTable, DecodesAtOnce) {
  EXPECT_EQ(DecodeAll(GetParam().bytes), GetParam().expected);
}

TEST_P(DecoderTable, DecodesSplitAtEveryBoundary) {
  const std::string& bytes = GetParam().bytes;
  for (std::size_t split = 1; split < bytes.size(); ++split) {
    InputDecoder decoder;
    InputEvents events;
    decoder.Feed(bytes.substr(0, split), 0, events);
    decoder.Feed(bytes.substr(split), 10, events);
    decoder.Timeout(1000, events);
    EXPECT_EQ(events, GetParam().expected) << "split after byte " << split;
  }
  EXPECT_EQ(DecodeByteByByte(bytes), GetParam().expected);
}

const Case kMouseCases[] = {
    {"sgr_left_press", "\x1b[<0;5;3M", {Mouse(Kind::kPress, 0, 5, 3)}},
    {"sgr_right_release", "\x1b[<2;80;50m", {Mouse(Kind::kRelease, 2, 80, 50)}},
    {"sgr_middle_press", "\x1b[<1;1;1M", {Mouse(Kind::kPress, 1, 1, 1)}},
    {"sgr_motion_no_button", "\x1b[<35;12;7M", {Mouse(Kind::kMotion, 3, 12, 7)}},
    {"sgr_drag_left", "\x1b[<32;13;7M", {Mouse(Kind::kMotion, 0, 13, 7)}},
    {"sgr_wheel", "\x1b[<64;2;2M", {Mouse(Kind::kWheel, 0, 2, 2)}},
    {"sgr_modifiers_ignored", "\x1b[<20;4;4M", {Mouse(Kind::kPress, 0, 4, 4)}},
    {"sgr_beyond_223", "\x1b[<0;300;120M", {Mouse(Kind::kPress, 0, 300, 120)}},
    {"sgr_press_and_release_in_one_read",
     "\x1b[<0;10;5M\x1b[<0;10;5m",
     {Mouse(Kind::kPress, 0, 10, 5), Mouse(Kind::kRelease, 0, 10, 5)}},
    {"sgr_wrong_parameter_count", "\x1b[<0;5M", {}},
    {"sgr_four_parameters", "\x1b[<0;5;3;1M", {}},
    {"sgr_five_digits", "\x1b[<0;99999;12345M", {Mouse(Kind::kPress, 0, 99999, 12345)}},
    {"sgr_six_digits", "\x1b[<0;123456;3M", {Mouse(Kind::kPress, 0, 123456, 3)}},
    {"sgr_number_clamped", "\x1b[<0;1234567;3M", {Mouse(Kind::kPress, 0, 100000, 3)}},
    {"sgr_empty_parameter", "\x1b[<0;;3M", {Mouse(Kind::kPress, 0, 0, 3)}},
    {"sgr_colon_separator", "\x1b[<0:5;3M", {Mouse(Kind::kPress, 0, 5, 3)}},
    {"legacy_press", "\x1b[M\x20\x25\x23", {Mouse(Kind::kPress, 0, 5, 3)}},
    {"legacy_release", "\x1b[M\x23\x25\x23", {Mouse(Kind::kRelease, -1, 5, 3)}},
    {"legacy_right_press", "\x1b[M\x22\x21\x21", {Mouse(Kind::kPress, 2, 1, 1)}},
    {"legacy_motion", "\x1b[M\x43\x30\x30", {Mouse(Kind::kMotion, 3, 16, 16)}},
    {"legacy_high_bytes", "\x1b[M\x20\xff\xa0", {Mouse(Kind::kPress, 0, 223, 128)}},
    {"legacy_press_release_one_read",
     "\x1b[M\x20\x30\x22\x1b[M\x23\x30\x22",
     {Mouse(Kind::kPress, 0, 16, 2), Mouse(Kind::kRelease, -1, 16, 2)}},
};
INSTANTIATE_TEST_SUITE_P(Mouse, DecoderTable, ::testing::ValuesIn(kMouseCases), zktest::CaseName());

const Case kKeyCases[] = {
    {"ascii", "aZ ~", {Key('a'), Key('Z'), Key(' '), Key('~')}},
    {"enter_cr_and_ctrl_enter_lf", "\r\n", {Key(13), Key(10)}},
    {"lf_is_not_enter", "a\nb\n\n", {Key('a'), Key(10), Key('b'), Key(10), Key(10)}},
    {"backspace_forms", "\x7f\x08", {Key(8), Key(8)}},
    {"tab_and_controls", "\t\x01\x1a", {Key(9), Key(1), Key(26)}},
    {"nul_byte", std::string(1, '\0'), {Key(0)}},
    {"umlauts", "äöüÄÖÜß", {Key(132), Key(148), Key(129), Key(142), Key(153), Key(154), Key(225)}},
    {"graphic_forms", "☺░█", {Key(1), Key(176), Key(219)}},
    {"no_cp437_form_dropped", "a€b😀c", {Key('a'), Key('b'), Key('c')}},
    {"malformed_utf8_dropped", "a\xc3(b\xff", {Key('a'), Key('('), Key('b')}},
    {"csi_cursor_keys", "\x1b[A\x1b[B\x1b[C\x1b[D", {Scan(72), Scan(80), Scan(77), Scan(75)}},
    {"csi_home_end", "\x1b[H\x1b[F", {Scan(71), Scan(79)}},
    {"ss3_keys",
     "\x1bOA\x1bOB\x1bOC\x1bOD\x1bOH\x1bOF",
     {Scan(72), Scan(80), Scan(77), Scan(75), Scan(71), Scan(79)}},
    {"ss3_f1_to_f4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {Scan(59), Scan(60), Scan(61), Scan(62)}},
    {"ss3_keypad_enter", "\x1bOM", {Key(13)}},
    {"tilde_editing_keys",
     "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~\x1b[7~\x1b[8~",
     {Scan(71), Scan(82), Scan(83), Scan(79), Scan(73), Scan(81), Scan(71), Scan(79)}},
    {"tilde_f1_to_f5",
     "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
     {Scan(59), Scan(60), Scan(61), Scan(62), Scan(63)}},
    {"tilde_f6_to_f12",
     "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
     {Scan(64), Scan(65), Scan(66), Scan(67), Scan(68), Scan(133), Scan(134)}},
    {"linux_console_f1_to_f5",
     "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
     {Scan(59), Scan(60), Scan(61), Scan(62), Scan(63)}},
    {"modifiers_accepted",
     "\x1b[1;5A\x1b[1;2D\x1b[3;5~\x1b[1;2P\x1b[15;3~",
     {Scan(72), Scan(75), Scan(83), Scan(59), Scan(63)}},
    {"shift_tab", "\x1b[Z", {Scan(15)}},
    {"alt_letters_and_digits",
     "\x1b"
     "a\x1bQ\x1b"
     "1\x1b"
     "0",
     {Scan(30), Scan(16), Scan(120), Scan(129)}},
    {"alt_other_dropped", "\x1b.\x1bä", {}},
    {"lone_esc_after_pause", "\x1b", {Key(27)}},
    {"esc_then_alt_o_after_pause", "\x1bO", {Scan(24)}},
    {"unknown_csi_dropped_whole", "x\x1b[?1;2c\x1b[200~y\x1b[99~\x1b[I", {Key('x'), Key('y')}},
    {"unknown_ss3_dropped", "\x1bOx\x1bO5z!", {Key('!')}},
    {"csi_with_intermediate_dropped", "\x1b[1 q.", {Key('.')}},
    {"malformed_csi_keeps_next",
     "\x1b[12\x1b[Aq\x1b[5\rw",
     {Scan(72), Key('q'), Key(13), Key('w')}},
    {"partial_csi_dropped_at_pause", "\x1b[1;5", {}},
    {"partial_utf8_dropped_at_pause", "\xe2\x96", {}},
};
INSTANTIATE_TEST_SUITE_P(Keys, DecoderTable, ::testing::ValuesIn(kKeyCases), zktest::CaseName());

// Esc followed at once by a control byte or by a second Esc: the PC's Alt combinations.
const Case kEscapePrefixCases[] = {
    {"alt_enter", "\x1b\r", {Scan(28)}},
    {"alt_backspace_forms", "\x1b\x7f\x1b\x08", {Scan(14), Scan(14)}},
    {"alt_tab_dropped", "\x1b\tz", {Key('z')}},
    {"alt_other_controls_dropped", std::string("\x1b\x01\x1b\n\x1b\x1a\x1b\0q", 9), {Key('q')}},
    {"esc_esc_then_csi_key", "\x1b\x1b[A", {Scan(72)}},
    {"esc_esc_then_ss3_key", "\x1b\x1bOB", {Scan(80)}},
    {"esc_esc_then_tilde_key", "\x1b\x1b[3~", {Scan(83)}},
    {"esc_esc_then_modified_key", "\x1b\x1b[1;3D", {Scan(75)}},
    {"esc_esc_then_unknown_sequence_dropped", "\x1b\x1b[99~\x1b\x1bOxz", {Key('z')}},
    {"esc_esc_then_mouse", "\x1b\x1b[<0;5;3M", {Mouse(Kind::kPress, 0, 5, 3)}},
    {"two_lone_escs_after_pause", "\x1b\x1b", {Key(27), Key(27)}},
    {"three_lone_escs_after_pause", "\x1b\x1b\x1b", {Key(27), Key(27), Key(27)}},
    {"esc_then_alt_letter",
     "\x1b\x1b"
     "a",
     {Key(27), Scan(30)}},
    {"esc_then_alt_enter", "\x1b\x1b\r", {Key(27), Scan(28)}},
    {"esc_then_alt_o_after_pause", "\x1b\x1bO", {Key(27), Scan(24)}},
    {"esc_then_alt_o_then_enter", "\x1b\x1bO\r", {Key(27), Scan(24), Key(13)}},
    {"esc_esc_partial_sequence_dropped_at_pause", "\x1b\x1b[1;", {}},
};
INSTANTIATE_TEST_SUITE_P(EscapePrefixes, DecoderTable, ::testing::ValuesIn(kEscapePrefixCases),
                         zktest::CaseName());

// String sequences (terminal replies and the like) are dropped whole, up to BEL or ESC \.
const Case kStringCases[] = {
    {"osc_ended_by_bel",
     "\x1b]11;rgb:0000/0000/aaaa\x07"
     "a",
     {Key('a')}},
    {"osc_ended_by_st", "\x1b]0;Titel\x1b\\a", {Key('a')}},
    {"dcs", "\x1bP1+r436f=3235\x1b\\b", {Key('b')}},
    {"apc", "\x1b_Gi=1;OK\x1b\\c", {Key('c')}},
    {"pm",
     "\x1b^geheim\x07"
     "d",
     {Key('d')}},
    {"sos", "\x1bXirgendwas\x1b\\e", {Key('e')}},
    {"empty_string", "\x1b]\x07\x1bP\x1b\\f", {Key('f')}},
    {"body_with_controls_utf8_and_sequence_bytes",
     "\x1b]2;äö\r\n\t\x7f[A\x9c\xff\x07g",
     {Key('g')}},
    {"keys_around_strings", "x\x1b]1;a\x07\x1bPq\x1b\\y\x1b[A", {Key('x'), Key('y'), Scan(72)}},
    {"esc_inside_ends_the_string", "\x1b]11;rgb\x1b[Bh", {Scan(80), Key('h')}},
    {"unterminated_string_dropped_at_pause", "\x1b]0;abc", {}},
    {"unterminated_string_with_esc_at_end_dropped", "\x1bPabc\x1b", {}},
    {"alt_p_after_pause", "\x1bP", {Scan(25)}},
    {"alt_x_after_pause", "\x1bX", {Scan(45)}},
    {"alt_close_bracket_after_pause_dropped", "\x1b]", {}},
    {"alt_underscore_after_pause_dropped", "\x1b_", {}},
    {"alt_caret_after_pause_dropped", "\x1b^", {}},
    {"esc_then_alt_p_after_pause", "\x1b\x1bP", {Key(27), Scan(25)}},
};
INSTANTIATE_TEST_SUITE_P(Strings, DecoderTable, ::testing::ValuesIn(kStringCases),
                         zktest::CaseName());

TEST(InputDecoder, OverlongSequenceIsDroppedToItsEnd) {
  const std::string overlong = "\x1b[" + std::string(200, '1') + ";2~";
  EXPECT_EQ(DecodeAll(overlong + "ok"), (InputEvents{Key('o'), Key('k')}));
  EXPECT_EQ(DecodeByteByByte(overlong + "ok"), (InputEvents{Key('o'), Key('k')}));
  const std::string mouse = "\x1b[<" + std::string(100, '0') + ";1;1M";
  EXPECT_EQ(DecodeAll(mouse + "\x1b[A"), (InputEvents{Scan(72)}));
}

TEST(InputDecoder, PendingInputStaysBounded) {
  InputDecoder decoder;
  InputEvents events;
  decoder.Feed("\x1b[", 0, events);
  for (int i = 0; i < 10000; ++i) decoder.Feed("1;", 0, events);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(decoder.NeedsMore());
  decoder.Feed("A", 0, events);
  decoder.Feed("z", 0, events);
  EXPECT_EQ(events, (InputEvents{Key('z')}));
}

TEST(InputDecoder, LongStringIsDroppedWithoutBeingStored) {
  InputDecoder decoder;
  InputEvents events;
  decoder.Feed("\x1b]52;c;", 0, events);
  const std::string chunk(4096, 'A');
  for (int i = 0; i < 1000; ++i) {
    decoder.Feed(chunk, 0, events);
    ASSERT_EQ(decoder.PendingBytes(), 0u);
  }
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(decoder.NeedsMore());
  decoder.Feed("\x1b", 0, events);
  EXPECT_EQ(decoder.PendingBytes(), 1u);  // ESC \ or the start of something else: still open
  decoder.Feed("\\z", 0, events);
  EXPECT_EQ(events, (InputEvents{Key('z')}));
  EXPECT_FALSE(decoder.NeedsMore());
}

TEST(InputDecoder, StringCutByThePauseLeavesLaterBytesAsKeys) {
  InputDecoder decoder;
  InputEvents events;
  decoder.Feed("\x1bPab", 0, events);
  EXPECT_TRUE(decoder.NeedsMore());
  decoder.Feed("c\x1b[A", 500, events);  // the string's pause passed before these arrived
  EXPECT_EQ(events, (InputEvents{Key('c'), Scan(72)}));
}

TEST(InputDecoder, LoneEscWaitsForTheDeadline) {
  InputDecoder decoder;
  InputEvents events;
  decoder.Feed("\x1b", 100, events);
  EXPECT_TRUE(decoder.NeedsMore());
  ASSERT_TRUE(decoder.Deadline().has_value());
  EXPECT_EQ(*decoder.Deadline(), 100 + InputDecoder::kEscapeWaitMs);
  decoder.Timeout(100 + InputDecoder::kEscapeWaitMs - 1, events);
  EXPECT_TRUE(events.empty());
  decoder.Timeout(100 + InputDecoder::kEscapeWaitMs, events);
  EXPECT_EQ(events, (InputEvents{Key(27)}));
  EXPECT_FALSE(decoder.NeedsMore());
  EXPECT_FALSE(decoder.Deadline().has_value());
}

TEST(InputDecoder, EscFollowedInTimeBySequence) {
  InputDecoder decoder;
  InputEvents events;
  decoder.Feed("\x1b", 0, events);
  decoder.Feed("[", 10, events);
  decoder.Feed("B", 20, events);
  EXPECT_EQ(events, (InputEvents{Scan(80)}));
}

TEST(InputDecoder, BytesAfterThePauseStartAfresh) {
  InputDecoder decoder;
  InputEvents events;
  decoder.Feed("\x1b", 0, events);
  decoder.Feed("[A", 500, events);  // the Esc's pause passed before these arrived
  EXPECT_EQ(events, (InputEvents{Key(27), Key('['), Key('A')}));
}

TEST(InputDecoder, FlushFinishesAtOnce) {
  InputDecoder decoder;
  InputEvents events;
  decoder.Feed("k\x1b", 0, events);
  decoder.Flush(events);
  EXPECT_EQ(events, (InputEvents{Key('k'), Key(27)}));
  EXPECT_FALSE(decoder.NeedsMore());
}

TEST(InputDecoder, CompleteInputNeedsNoDeadline) {
  InputDecoder decoder;
  InputEvents events;
  decoder.Feed("ab\x1b[<0;1;1M", 0, events);
  EXPECT_EQ(events.size(), 3u);
  EXPECT_FALSE(decoder.NeedsMore());
  EXPECT_FALSE(decoder.Deadline().has_value());
}

}  // namespace

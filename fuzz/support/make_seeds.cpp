// Writes the seed corpora of the fuzzers: make_fuzz_seeds DIRECTORY writes DIRECTORY/NAME/SEED
// for each fuzzer NAME (fuzz/corpus/ in the repository holds what it wrote). The seeds are
// whole sessions a user could have: layouts chosen, pictures painted, saved and loaded, names
// typed with corrections and umlauts, pastes, mouse reports in SGR and legacy form, terminal
// size changes; and picture files of 2000 and 4000 bytes and the sizes around them.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/support/picture_recipe.h"
#include "fuzz/support/recording.h"

namespace {

using fuzz::PictureRecipe;
using fuzz::RecordRead;
using fuzz::RecordResize;

namespace fs = std::filesystem;

// A terminal session, read by read.
class Session {
 public:
  // Bytes arriving in one read, a pause after them.
  Session& Read(const std::string& bytes) {
    // Uses the default pause, so each read ends with 0xFF and whatever escape sequence it leaves
    // open is settled before the next read.
    text_ += RecordRead(bytes);
    return *this;
  }
  // A key or text typed.
  Session& Type(const std::string& utf8) { return Read(utf8); }
  // The preceding read is already closed, so a size change becomes an empty read of its own and
  // later a step without keys.
  Session& Resize(int columns, int rows) {
    text_ += RecordResize(columns, rows);
    return *this;
  }
  // SGR reports: motion to the cell, then press and release of a button (0 left, 2 right).
  Session& MoveTo(int column, int row) { return Read(Sgr(35, column, row, false)); }
  // The motion arrives as a separate read, while press and release share one, so both are decoded
  // before the program can react to the press.
  Session& Click(int column, int row, int button = 0) {
    MoveTo(column, row);
    return Read(Sgr(button, column, row, false) + Sgr(button, column, row, true));
  }
  // A drag along a row: press, motions with the button held, release.
  Session& Drag(int from, int to, int row, int button = 0) {
    MoveTo(from, row);
    Read(Sgr(button, from, row, false));
    // Adding 32 marks a motion with the button held. Drag(10, 20, 5) gives 13 reads: the approach,
    // the press, ten motions over columns 11 to 20, and the release.
    for (int column = from + 1; column <= to; ++column) Read(Sgr(32 + button, column, row, false));
    return Read(Sgr(button, to, row, true));
  }
  // The legacy form: ESC [ M, 32 + code, 32 + column, 32 + row; release is code 3.
  Session& LegacyClick(int column, int row, int button = 0) {
    Read(Legacy(35, column, row));
    // A legacy release does not say which button was let go, so code 3 ends a left and a right
    // click alike.
    return Read(Legacy(button, column, row) + Legacy(3, column, row));
  }
  const std::string& Text() const { return text_; }

  static std::string Sgr(int code, int column, int row, bool release) {
    return "\x1b[<" + std::to_string(code) + ";" + std::to_string(column) + ";" +
           std::to_string(row) + (release ? "m" : "M");
  }
  static std::string Legacy(int code, int column, int row) {
    std::string out = "\x1b[M";
    out += static_cast<char>(32 + code);
    // Column 10 becomes byte 42. One byte reaches column 223 at most (32 + 223 = 255), and inside
    // a recording columns and rows must stay at 220 or below, since 253 to 255 are its markers.
    out += static_cast<char>(32 + column);
    out += static_cast<char>(32 + row);
    return out;
  }

 private:
  std::string text_;
};

// The columns of the editor's fields (row 1, or the layout's last row).
constexpr int kQuit = 2, kColour = 11, kPattern = 37, kLoad = 12, kSave = 33;

// The codes must not be empty for a file with content, because the runs pick their code modulo the
// number of codes. A size used in an editor or viewer seed must also be in kPictureSizes; the
// picture file seeds are free of that rule.
PictureRecipe Picture(std::size_t size, std::vector<std::uint8_t> codes, std::uint8_t layout,
                      std::uint8_t seed) {
  PictureRecipe recipe;
  recipe.size = size;
  recipe.codes = std::move(codes);
  recipe.layout = layout;
  recipe.seed = seed;
  return recipe;
}

// Stores each seed under the directory of its fuzzer and counts the writes for the closing
// message.
class SeedWriter {
 public:
  explicit SeedWriter(fs::path root) : root_(std::move(root)) {}

  void Write(const std::string& fuzzer, const std::string& name, const std::string& bytes) {
    fs::create_directories(root_ / fuzzer);
    // An existing seed of the same name is replaced, but files under other names stay, so a
    // renamed seed leaves its old file behind.
    std::ofstream out(root_ / fuzzer / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ++count_;
  }
  int Count() const { return count_; }

 private:
  fs::path root_;
  int count_ = 0;
};

// Each editor seed is the description of up to three picture files followed at once by the
// recorded session. Without files the description is still there as a single zero count byte.
// Sessions that type 1 click the load and save fields on row 50, those that type 2 on row 25; the
// row has to follow the layout chosen.
void EditorSeeds(SeedWriter& out) {
  const auto seed = [&out](const std::string& name, const std::vector<PictureRecipe>& files,
                           const Session& session) {
    out.Write("editor", name, fuzz::DescribePictures(files, 3) + session.Text());
  };
  {
    Session s;
    s.Type("x").Type("2").MoveTo(40, 12).Drag(10, 20, 5).Click(kColour, 1).Click(kPattern, 1, 2);
    s.Click(30, 10).Click(31, 11).Click(kSave, 25).Type("BILD\r").Click(kQuit, 1);
    seed("paint_and_save_25", {}, s);
  }
  {
    Session s;
    s.Type("1").Click(kLoad, 50).Type("A\r").Type("J").Click(5, 5).Click(kSave, 50);
    s.Type("KOPIE\r").Click(kLoad, 50).Type("B\r").Click(70, 40).Click(kQuit, 1);
    seed("load_convert_save_50",
         {Picture(2000, {27, 61, 255, 17}, 1, 4), Picture(4000, {0, 107, 236, 40}, 2, 9)}, s);
  }
  {
    // Loads files of 2000, 0 and 4001 bytes in turn, then types a name that no described file was
    // made for.
    Session s;
    s.Type("1").Click(kLoad, 50).Type("A\r").Type("n").Click(kLoad, 50).Type("C\r");
    s.Click(kLoad, 50).Type("FEHLT\r").Type("QQ\r").Click(kQuit, 1);
    seed("load_keep_height_and_cancel_50",
         {Picture(2000, {0, 35, 241}, 0, 2), Picture(0, {0}, 0, 0), Picture(4001, {21}, 0, 0)}, s);
  }
  {
    // The second file has 67536 bytes, which is 2000 when cut to 16 bits; the other two are a
    // 50-row picture and a file one byte short of a 25-row one.
    Session s;
    s.Type("2").Click(kLoad, 25).Type("A\r").Click(kLoad, 25).Type("B\r").Click(kLoad, 25);
    s.Type("C\r").Click(20, 20).Click(kSave, 25).Type("\r").Click(kQuit, 1);
    seed("load_sizes_25",
         {Picture(4000, {55, 56}, 3, 1), Picture(65536 + 2000, {1}, 0, 0),
          Picture(1999, {200}, 0, 0)},
         s);
  }
  {
    Session s;
    s.Type("2").LegacyClick(10, 10).LegacyClick(kColour, 1).LegacyClick(11, 10);
    s.LegacyClick(12, 10, 2).LegacyClick(kSave, 25).Type("ALT\r").LegacyClick(kQuit, 1);
    seed("legacy_mouse_25", {}, s);
  }
  {
    Session s;
    s.Type("2").Click(8, 8).Click(kSave, 25);
    // The literal is split because a hex escape takes every hex digit after it: "\x7fc" would be
    // one oversized character, not DEL and c. The lone ESC that follows is a read of its own, so
    // the pause makes it a key rather than the start of the next sequence.
    s.Type(
         "ab\x7f"
         "c")
        .Type("\x1b")
        .Type("\x1b[D\x1b[3~\x1bOP")
        .Type("B\xc3\xa4r\r");
    // The 300 letters and the return arrive in a single read, as a paste would.
    s.Click(kSave, 25).Type(std::string(300, 'L') + "\r").Click(kLoad, 25).Type("B\xc3\xa4r\r");
    s.Click(kQuit, 1);
    seed("name_editing_umlauts_paste", {}, s);
  }
  {
    Session s;
    // Clicks fall between the size changes, so the session goes on with a terminal smaller than
    // the 25-row screen (60 by 20), then with a larger one (120 by 60).
    s.Type("2").Resize(60, 20).Click(10, 10).Resize(120, 60).Drag(3, 9, 15, 2).Resize(80, 24);
    s.Resize(80, 25).Click(kPattern, 1).Click(12, 12).Click(kQuit, 1);
    seed("resizes_and_erase", {}, s);
  }
  {
    Session s;
    // Reaches the outer cells of the 50-row screen: column 1, column 80, row 1 and row 50.
    s.Type("1").Drag(1, 79, 49).Drag(1, 79, 2).Click(80, 30).Click(40, 50).Click(40, 1);
    // The name is typed before the save field is clicked, so its keys are already waiting or used
    // up when the field opens.
    s.MoveTo(40, 12).Type("VORAB\r").Click(kSave, 50).Click(kQuit, 1);
    seed("edges_and_keys_typed_ahead_50", {}, s);
  }
  {
    Session s;
    // The button goes down on the quit field but comes up at column 30, row 10. The later click at
    // column 200, row 60 lies outside the screen, and code 64 is a wheel report.
    s.Type("2").MoveTo(kQuit, 1).Read(Session::Sgr(0, kQuit, 1, false)).MoveTo(30, 10);
    s.Read(Session::Sgr(0, 30, 10, true)).Click(200, 60).Read(Session::Sgr(64, 5, 5, false));
    s.Click(kQuit, 1);
    seed("quit_released_elsewhere_wheel_outside", {}, s);
  }
}

// A viewer seed holds the description of at most one file, then the command line form, then the
// session. The form starts with a selector byte: 0 and 1 stand alone, 2 is followed by a length
// byte and the text.
void ViewerSeeds(SeedWriter& out) {
  const auto seed = [&out](const std::string& name, const std::vector<PictureRecipe>& files,
                           const std::string& command_line, const Session& session) {
    out.Write("viewer", name, fuzz::DescribePictures(files, 1) + command_line + session.Text());
  };
  const std::string bild(1, '\1');
  // Built with a count because a plain "\0" literal would convert to an empty string and the
  // selector would be lost.
  const std::string prompt(1, '\0');
  const auto parameter = [](const std::string& text) {
    // The length counts bytes, not letters: the umlaut takes two in UTF-8, so "B\xc3\xa4ume" is
    // stored with length 6. Texts must stay below 256 bytes to fit.
    return std::string(1, '\2') + static_cast<char>(text.size()) + text;
  };
  seed("parameter_2000", {Picture(2000, {27, 0, 185, 236}, 1, 3)}, bild, Session().Type("x"));
  seed("parameter_4000", {Picture(4000, {21, 255, 40, 16}, 5, 7)}, bild, Session().Type(" "));
  seed("parameter_short", {Picture(1999, {99}, 0, 0)}, bild, Session().Type("x"));
  seed("parameter_67536", {Picture(65536 + 2000, {1, 20}, 0, 0)}, bild, Session().Type("q"));
  // The name is split over two reads, and the size changes come after its return.
  seed("prompt_and_resize", {Picture(2000, {135, 136}, 2, 11)}, prompt,
       Session().Type("BI").Type("LD\r").Resize(40, 10).Resize(100, 30).Type("\x1b[A"));
  seed("prompt_missing_umlaut", {}, prompt, Session().Type("B\xc3\xa4ume\r").Type("x"));
  seed("parameter_missing_umlaut", {Picture(2000, {5}, 0, 0)}, parameter("B\xc3\xa4ume"),
       Session().Type("x"));
  seed("prompt_empty", {}, prompt, Session().Type("\r"));
}

void LineEditorSeeds(SeedWriter& out) {
  // ReadLine: mode 0 or 2, then limit, window left, top, right, bottom, cursor column, row,
  // colour (all 0-based where they are positions).
  const auto line = [&out](const std::string& name, int mode, const std::vector<int>& scene,
                           const Session& session) {
    // Modes 0 and 2 carry the eight scene bytes, modes 1 and 3 pass an empty scene, so their
    // session starts right after the mode byte.
    std::string bytes(1, static_cast<char>(mode));
    for (const int byte : scene) bytes += static_cast<char>(byte);
    out.Write("line_editor", name, bytes + session.Text());
  };
  line("plain_whole_screen", 0, {255, 0, 0, 79, 24, 0, 0, 7}, Session().Type("hallo\r"));
  // Columns 62 to 74 make a window 13 cells wide on one row. The 17 letters exceed both that width
  // and the limit of 8 before three deletes follow.
  line("one_row_window_wraps", 0, {8, 62, 24, 74, 24, 0, 0, 14},
       Session().Type("ABCDEFGHIJKLMNOPQ").Type("\x7f\x7f\x7f").Type("\r"));
  line("esc_extended_utf8", 2, {20, 10, 5, 40, 9, 3, 1, 0x1C},
       Session().Type("abc\x1b").Type("d\x1b[A\x1b[1;5C\xc3\xa4\xe2\x96\x88").Type("\x08\r"));
  // All 5000 letters and the return come in one read against a limit of 126.
  line("paste_beyond_the_buffer", 0, {126, 0, 0, 79, 24, 0, 0, 7},
       Session().Read(std::string(5000, 'p') + "\r"));
  line("legacy_and_sgr_mouse_ignored", 0, {10, 0, 0, 79, 0, 0, 0, 7},
       Session().Click(3, 3).LegacyClick(4, 4).Type("ok\r"));
  line("name_field_25", 1, {}, Session().Type("ABCDEFGHIJK\r"));
  // Deletes outnumber the letters: five follow the four of NAME, so at least one meets an emptied
  // text.
  line("name_field_50", 3, {}, Session().Type("\x7f\x7fNAME").Type("\x7f\x7f\x7f\x7f\x7fX\r"));
}

// These seeds are raw bytes without the recording's markers, so a legacy report at column and row
// 223, whose bytes are 255, is harmless here.
void DecoderSeeds(SeedWriter& out) {
  // Raw terminal input, and the same in chunks (a control byte before each: its low four bits
  // the length, the high four bits the pause before it in units of 8 ms).
  const std::vector<std::pair<std::string, std::string>> raw = {
      {"sgr_mouse", Session::Sgr(35, 10, 5, false) + Session::Sgr(0, 10, 5, false) +
                        Session::Sgr(32, 11, 5, false) + Session::Sgr(0, 11, 5, true) +
                        Session::Sgr(64, 1, 1, false) + Session::Sgr(2, 300, 200, false)},
      {"legacy_mouse", Session::Legacy(0, 10, 5) + Session::Legacy(3, 10, 5) +
                           Session::Legacy(34, 100, 50) + Session::Legacy(2, 223, 223)},
      {"keys",
       "aZ \r\n\x7f\x08\t\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[F\x1bOP\x1bOQ\x1b[15~"
       "\x1b[24~\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[[A\x1b[1;5A\x1b[Z\x1bOM"},
      {"alt_and_escapes",
       "\x1b"
       "a\x1b"
       "1\x1b\r\x1b\x7f\x1b\x1b[A\x1b\x1b\x1bO"},
      {"utf8", "\xc3\xa4\xc3\x9f\xe2\x96\x88\xe2\x95\x94\xe2\x82\xac\xf0\x9f\x98\x80\xc3"},
      {"strings", "\x1b]0;title\x07\x1bP1$r0m\x1b\\\x1b_x\x1b\\\x1b^y\x07\x1bXz\x07ok"},
      {"paste", std::string(600, 'x') + "\r" + std::string(100, '\xc3') + "\xa4"},
  };
  for (const auto& [name, bytes] : raw) {
    out.Write("input_decoder", name, bytes);
    std::string chunked;
    // Fifteen is the longest chunk that four length bits can hold. The fixed cut ignores sequence
    // borders: in the utf8 seed the four-byte character at offset 13 is split into two halves of
    // two bytes.
    for (std::size_t at = 0; at < bytes.size(); at += 15) {
      const std::size_t length = std::min<std::size_t>(15, bytes.size() - at);
      // Every third chunk gets 6 in its high bits, a pause of 48 ms. A full third chunk therefore
      // starts with 0x6F, the first two with 0x0F.
      chunked += static_cast<char>(length | ((at / 15) % 3 == 2 ? 0x60 : 0x00));
      chunked += bytes.substr(at, length);
    }
    out.Write("input_decoder", name + "_chunked", chunked);
  }
}

void PictureFileSeeds(SeedWriter& out) {
  const std::vector<std::pair<std::string, PictureRecipe>> pictures = {
      {"empty", Picture(0, {0}, 0, 0)},
      {"one_byte", Picture(1, {27}, 0, 0)},
      {"short_1999", Picture(1999, {27, 108}, 1, 5)},
      {"picture_2000_painted", Picture(2000, {0, 27, 61, 255}, 1, 3)},
      {"picture_2000_odd_codes", Picture(2000, {1, 16, 20, 36}, 3, 0)},
      {"picture_2000_blank", Picture(2000, {0}, 0, 0)},
      {"long_2001", Picture(2001, {241, 0}, 0, 30)},
      {"short_3999", Picture(3999, {135, 156}, 2, 8)},
      {"picture_4000_painted", Picture(4000, {0, 21, 107, 255}, 2, 6)},
      {"picture_4000_frames", Picture(4000, {147, 167, 187, 207}, 4, 0)},
      {"long_4001", Picture(4001, {236, 235}, 1, 1)},
  };
  // The picture file fuzzer takes its input as the file itself, so the expanded bytes are written,
  // not the description.
  for (const auto& [name, recipe] : pictures)
    out.Write("picture_file", name, fuzz::PictureBytes(recipe));
  std::string all_codes(2000, '\0');
  // 2000 is 7 * 256 + 208, so codes 0 to 207 occur eight times and 208 to 255 seven times.
  for (std::size_t i = 0; i < all_codes.size(); ++i) all_codes[i] = static_cast<char>(i % 256);
  out.Write("picture_file", "picture_2000_every_code", all_codes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  SeedWriter out(argv[1]);
  EditorSeeds(out);
  ViewerSeeds(out);
  LineEditorSeeds(out);
  DecoderSeeds(out);
  PictureFileSeeds(out);
  std::printf("%d seeds written to %s\n", out.Count(), argv[1]);
  return 0;
}

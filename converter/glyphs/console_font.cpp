#include "converter/glyphs/console_font.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "console/cp437.h"

namespace converter {
namespace {

// Larger files are no console fonts (the largest of the font package hold a few dozen KiB).
constexpr std::size_t kMaxFontBytes = 8u << 20;
constexpr int kMaxGlyphSide = 64;
constexpr std::size_t kMaxGlyphs = 65536;

constexpr std::uint8_t kPsf1Magic[] = {0x36, 0x04};
constexpr std::uint8_t kPsf1Mode512 = 0x01;
constexpr std::uint8_t kPsf1HasTable = 0x02;
constexpr std::uint8_t kPsf1HasSequences = 0x04;
constexpr std::uint16_t kPsf1Separator = 0xFFFF;
constexpr std::uint16_t kPsf1SequenceStart = 0xFFFE;

constexpr std::uint8_t kPsf2Magic[] = {0x72, 0xB5, 0x4A, 0x86};
constexpr std::uint32_t kPsf2HasTable = 0x01;
constexpr std::size_t kPsf2HeaderSize = 32;
constexpr std::uint8_t kPsf2Separator = 0xFF;
constexpr std::uint8_t kPsf2SequenceStart = 0xFE;

std::uint8_t Byte(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]);
}

std::uint32_t LittleEndian(std::string_view bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) {
    value = value << 8 | Byte(bytes, at + static_cast<std::size_t>(i));
  }
  return value;
}

bool StartsWith(std::string_view bytes, const std::uint8_t* magic, std::size_t length) {
  if (bytes.size() < length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (Byte(bytes, i) != magic[i]) return false;
  }
  return true;
}

[[noreturn]] void Fail(std::string_view name, std::string_view what) {
  throw FontError(std::string(name) + ": " + std::string(what));
}

struct GzipCloser {
  void operator()(gzFile file) const { gzclose(file); }
};

// Opens a font file for reading: a plain file only, opened without waiting, so that a FIFO or a
// device named like a font cannot hold the run up. Gives the descriptor; throws FontError.
int OpenFontFile(const std::string& path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) Fail(path, std::strerror(errno));
  struct stat info {};
  const int failure = ::fstat(fd, &info) == 0 ? 0 : errno;
  if (failure != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    Fail(path, failure != 0 ? std::strerror(failure) : "not a plain file");
  }
  return fd;
}

// What zlib says of a failed read, without the name of the file that it puts first (the
// message names the file already).
std::string_view GzipFailure(const char* message) {
  std::string_view text = message != nullptr ? message : "cannot be read";
  if (const std::size_t colon = text.find(": "); text.starts_with("<fd:") && colon != text.npos) {
    text.remove_prefix(colon + 2);
  }
  return text;
}

}  // namespace

std::optional<std::size_t> ConsoleFont::GlyphOf(char32_t ch) const {
  const auto found = glyph_of_.find(ch);
  if (found == glyph_of_.end()) return std::nullopt;
  return found->second;
}

const std::vector<char32_t>& ConsoleFont::CharactersOf(std::size_t glyph) const {
  return characters_.at(glyph);
}

bool ConsoleFont::Lit(std::size_t glyph, int x, int y) const {
  if (glyph >= GlyphCount() || x < 0 || y < 0 || x >= width_ || y >= height_) return false;
  const std::size_t row = glyph * static_cast<std::size_t>(height_) * bytes_per_row_ +
                          static_cast<std::size_t>(y) * bytes_per_row_;
  const std::uint8_t bits = bitmaps_[row + static_cast<std::size_t>(x / 8)];
  return (bits & (0x80 >> (x % 8))) != 0;
}

void ConsoleFont::AddCharacter(std::size_t glyph, char32_t ch) {
  characters_[glyph].push_back(ch);
  glyph_of_.try_emplace(ch, glyph);
}

ConsoleFont ConsoleFont::Parse(std::string_view bytes, std::string_view name) {
  ConsoleFont font;
  if (StartsWith(bytes, kPsf1Magic, sizeof kPsf1Magic)) {
    font.ParsePsf1(bytes, name);
  } else if (StartsWith(bytes, kPsf2Magic, sizeof kPsf2Magic)) {
    font.ParsePsf2(bytes, name);
  } else {
    Fail(name, "not a PSF console font");
  }
  return font;
}

// Version 1: 4 header bytes (magic, mode, glyph height), 256 or 512 glyphs 8 pixels wide, then
// for each glyph 16-bit characters up to 0xFFFF; 0xFFFE begins combining sequences, skipped.
void ConsoleFont::ParsePsf1(std::string_view bytes, std::string_view name) {
  if (bytes.size() < 4) Fail(name, "PSF header cut short");
  const std::uint8_t mode = Byte(bytes, 2);
  width_ = 8;
  height_ = Byte(bytes, 3);
  bytes_per_row_ = 1;
  if (height_ < 1 || height_ > kMaxGlyphSide) Fail(name, "PSF glyph height out of range");
  const std::size_t count = (mode & kPsf1Mode512) != 0 ? 512 : 256;
  const auto glyph_bytes = static_cast<std::size_t>(height_);
  const std::size_t table = 4 + count * glyph_bytes;
  if (bytes.size() < table) Fail(name, "PSF glyphs cut short");
  bitmaps_.assign(bytes.begin() + 4, bytes.begin() + static_cast<std::ptrdiff_t>(table));
  characters_.assign(count, {});
  if ((mode & (kPsf1HasTable | kPsf1HasSequences)) == 0) {
    for (std::size_t glyph = 0; glyph < 256; ++glyph) {
      AddCharacter(glyph, console::Cp437ToUnicode(static_cast<std::uint8_t>(glyph)));
    }
    return;
  }
  std::size_t glyph = 0;
  bool in_sequence = false;
  for (std::size_t at = table; at + 1 < bytes.size() && glyph < count; at += 2) {
    const auto value = static_cast<std::uint16_t>(LittleEndian(bytes, at, 2));
    if (value == kPsf1Separator) {
      ++glyph;
      in_sequence = false;
    } else if (value == kPsf1SequenceStart) {
      in_sequence = true;
    } else if (!in_sequence) {
      AddCharacter(glyph, value);
    }
  }
}

// Version 2: a 32-byte header (magic, version, header size, flags, glyph count, bytes per glyph,
// height, width), the glyphs, then for each glyph UTF-8 characters up to 0xFF; 0xFE begins
// combining sequences, skipped.
void ConsoleFont::ParsePsf2(std::string_view bytes, std::string_view name) {
  if (bytes.size() < kPsf2HeaderSize) Fail(name, "PSF header cut short");
  const std::size_t header_size = LittleEndian(bytes, 8, 4);
  const std::uint32_t flags = LittleEndian(bytes, 12, 4);
  const std::size_t count = LittleEndian(bytes, 16, 4);
  const std::size_t glyph_bytes = LittleEndian(bytes, 20, 4);
  height_ = static_cast<int>(std::min<std::uint32_t>(LittleEndian(bytes, 24, 4), 1u << 16));
  width_ = static_cast<int>(std::min<std::uint32_t>(LittleEndian(bytes, 28, 4), 1u << 16));
  if (width_ < 1 || width_ > kMaxGlyphSide || height_ < 1 || height_ > kMaxGlyphSide) {
    Fail(name, "PSF glyph size out of range");
  }
  bytes_per_row_ = static_cast<std::size_t>((width_ + 7) / 8);
  if (count == 0 || count > kMaxGlyphs || header_size < kPsf2HeaderSize ||
      glyph_bytes != bytes_per_row_ * static_cast<std::size_t>(height_)) {
    Fail(name, "PSF header inconsistent");
  }
  if (header_size > bytes.size() || (bytes.size() - header_size) / glyph_bytes < count) {
    Fail(name, "PSF glyphs cut short");
  }
  const std::size_t table = header_size + count * glyph_bytes;
  bitmaps_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(header_size),
                  bytes.begin() + static_cast<std::ptrdiff_t>(table));
  characters_.assign(count, {});
  if ((flags & kPsf2HasTable) == 0) {
    for (std::size_t glyph = 0; glyph < std::min<std::size_t>(count, 256); ++glyph) {
      AddCharacter(glyph, console::Cp437ToUnicode(static_cast<std::uint8_t>(glyph)));
    }
    return;
  }
  std::size_t glyph = 0;
  bool in_sequence = false;
  for (std::size_t at = table; at < bytes.size() && glyph < count;) {
    const std::uint8_t byte = Byte(bytes, at);
    if (byte == kPsf2Separator || byte == kPsf2SequenceStart) {
      glyph += byte == kPsf2Separator ? 1 : 0;
      in_sequence = byte == kPsf2SequenceStart;
      ++at;
      continue;
    }
    char32_t ch = 0;
    const std::size_t used = console::DecodeUtf8(bytes.substr(at), ch);
    if (used == 0) break;  // the table ends inside a character
    if (!in_sequence && ch != U'\uFFFD') AddCharacter(glyph, ch);
    at += used;
  }
}

ConsoleFont LoadConsoleFont(const std::string& path) {
  const int fd = OpenFontFile(path);
  const std::unique_ptr<gzFile_s, GzipCloser> file(gzdopen(fd, "rb"));
  if (!file) {
    ::close(fd);
    Fail(path, std::strerror(ENOMEM));
  }
  std::string bytes;
  char buffer[16384];
  for (;;) {
    const int got = gzread(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      int zlib_error = 0;
      const char* message = gzerror(file.get(), &zlib_error);
      Fail(path, zlib_error == Z_ERRNO ? std::strerror(errno) : GzipFailure(message));
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    if (bytes.size() > kMaxFontBytes) Fail(path, "too large for a console font");
  }
  return ConsoleFont::Parse(bytes, path);
}

}  // namespace converter

#include "console/printable_text.h"

#include <cstdint>
#include <cstdio>

#include "console/cp437.h"

namespace console {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

void AppendHexEscapes(std::string& out, std::string_view bytes) {
  for (const char byte : bytes) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X",
                  static_cast<unsigned>(static_cast<std::uint8_t>(byte)));
    out += text;
  }
}

bool IsControl(char32_t ch) {
  return ch < 0x20 || (ch >= 0x7F && ch <= 0x9F);
}

}  // namespace

std::string PrintableLine(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    char32_t ch = 0;
    std::size_t used = DecodeUtf8(text, ch);
    const bool malformed =
        used == 0 || (ch == U'\uFFFD' && text.substr(0, used) != kReplacementCharacter);
    if (malformed) used = 1;  // a byte of a broken or cut-off character, on its own
    const std::string_view bytes = text.substr(0, used);
    text.remove_prefix(used);
    if (!malformed && ch == '\n') {
      out += "\\n";
    } else if (!malformed && ch == '\t') {
      out += "\\t";
    } else if (!malformed && ch == '\r') {
      out += "\\r";
    } else if (malformed || IsControl(ch)) {
      AppendHexEscapes(out, bytes);
    } else {
      out += bytes;
    }
  }
  return out;
}

}  // namespace console

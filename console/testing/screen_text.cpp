#include "console/testing/screen_text.h"

#include <cstddef>
#include <cstdint>

#include "console/cp437.h"

namespace console {

std::string RowText(const Model& model, int row) {
  std::string text(kColumns, ' ');
  for (int column = 1; column <= kColumns; ++column) {
    text[static_cast<std::size_t>(column - 1)] = static_cast<char>(model.At(column, row).ch);
  }
  return text;
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() * 3);
  for (const char c : cp437) AppendUtf8(out, Cp437ToUnicode(static_cast<std::uint8_t>(c)));
  return out;
}

}  // namespace console

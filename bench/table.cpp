/*
 * Pads every cell to the widest one in its column, so the Markdown source also lines up when read
 * as plain text. PrintTable first turns the header and the rows into strings, then measures the
 * eight columns, then prints, since a width must be final before the first line goes out. Widths
 * count characters because cells hold text such as "–" and "µs".
 */
#include "bench/table.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace bench {
namespace {

// Display width of UTF-8 text: its characters, not its bytes.
std::size_t Width(const std::string& text) {
  std::size_t width = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx; leaving them out counts "–", three bytes
  // long, as 1.
  for (const char ch : text) width += (static_cast<unsigned char>(ch) & 0xC0) != 0x80 ? 1 : 0;
  return width;
}

std::string Padded(std::string text, std::size_t width) {
  const std::size_t shown = Width(text);
  if (width > shown) text.append(width - shown, ' ');
  return text;
}

}  // namespace

std::string Number(double value, int decimals, const std::string& unit) {
  std::array<char, 64> text{};
  // At most 63 characters of the number are kept; the unit is appended outside that limit.
  std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
  std::string number(text.data());
  number.append(unit);
  return number;
}

void PrintTable(const std::vector<Row>& rows) {
  std::vector<std::array<std::string, 8>> cells;
  cells.push_back({"figure", "layout", "colours", "ours", "reference", "ratio", "goal", "met"});
  for (const Row& row : rows) {
    const std::string ratio = row.ratio ? Number(*row.ratio, 2) : "–";
    const std::string met = row.met ? (*row.met ? "yes" : "**no**") : "–";
    cells.push_back(
        {row.figure, row.layout, row.colours, row.ours, row.reference, ratio, row.goal, met});
  }
  std::array<std::size_t, 8> widths{};
  for (const auto& line : cells) {
    for (std::size_t at = 0; at < line.size(); ++at)
      widths[at] = std::max(widths[at], Width(line[at]));
  }
  const auto print_line = [&widths](const std::array<std::string, 8>& line) {
    std::string text = "|";
    for (std::size_t at = 0; at < line.size(); ++at) {
      text.push_back(' ');
      text.append(Padded(line[at], widths[at]));
      text.append(" |");
    }
    std::printf("%s\n", text.c_str());
  };
  print_line(cells.front());
  std::array<std::string, 8> rule;
  // Markdown needs this line of dashes between the header, cells[0], and the data, which therefore
  // starts at 1.
  for (std::size_t at = 0; at < rule.size(); ++at) rule[at] = std::string(widths[at], '-');
  print_line(rule);
  for (std::size_t at = 1; at < cells.size(); ++at) print_line(cells[at]);
}

}  // namespace bench

// The benchmark's result: one table of figure, ours, reference, ratio and goal.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace bench {

struct Row {
  std::string figure;
  std::string layout;   // "80 × 50", "80 × 25" or "–"
  std::string colours;  // "16", "256", "24-bit" or "–"
  std::string ours;
  std::string reference;
  std::optional<double> ratio;  // ours / reference
  std::string goal;             // e.g. "≤ 2", "0", "–"
  std::optional<bool> met;      // none when there is no goal
};

// Formats a number with a unit, e.g. Number(12.345, 1, " µs") -> "12.3 µs".
std::string Number(double value, int decimals, const std::string& unit = "");

// Prints the rows as a Markdown table.
void PrintTable(const std::vector<Row>& rows);

}  // namespace bench

// Checks the form of the run-time error report that a failed file step leaves on standard output.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace zktest {

// True for "Runtime error NNN at SSSS:OOOO." CR LF, NNN being `number` with three digits and
// the code location eight upper-case hexadecimal digits around a colon. Any location is accepted:
// it is the program's own choice.
inline bool IsRuntimeErrorReport(std::string_view report, int number) {
  char head[32];
  std::snprintf(head, sizeof head, "Runtime error %03d at ", number);
  const std::string_view expected_head(head);
  if (report.size() != expected_head.size() + 12 ||
      report.substr(0, expected_head.size()) != head) {
    return false;
  }
  const std::string_view location = report.substr(expected_head.size(), 9);
  for (std::size_t i = 0; i < location.size(); ++i) {
    const char ch = location[i];
    const bool hex = (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F');
    if (i == 4 ? ch != ':' : !hex) return false;
  }
  return report.substr(expected_head.size() + 9) == ".\r\n";
}

}  // namespace zktest

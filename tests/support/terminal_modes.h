// The comparison of two terminal states, for the checks that a program left its terminal as it
// found it.
#pragma once

#include <gtest/gtest.h>
#include <termios.h>

#include <cstddef>
#include <sstream>
#include <string>

namespace zktest {

// Holds when two termios states agree in every flag, every control character and both speeds;
// the failure names each field that differs, with both values.
inline ::testing::AssertionResult SameModes(const termios& a, const termios& b) {
  std::ostringstream differences;
  differences << std::showbase << std::hex;
  const auto compare = [&](const std::string& field, unsigned long first, unsigned long second) {
    if (first != second) differences << " " << field << " " << first << " against " << second;
  };
  compare("c_iflag", a.c_iflag, b.c_iflag);
  compare("c_oflag", a.c_oflag, b.c_oflag);
  compare("c_cflag", a.c_cflag, b.c_cflag);
  compare("c_lflag", a.c_lflag, b.c_lflag);
  for (std::size_t i = 0; i < NCCS; ++i) {
    compare("c_cc[" + std::to_string(i) + "]", a.c_cc[i], b.c_cc[i]);
  }
  compare("input speed", cfgetispeed(&a), cfgetispeed(&b));
  compare("output speed", cfgetospeed(&a), cfgetospeed(&b));
  if (differences.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the terminal modes differ:" << differences.str();
}

}  // namespace zktest

// Readable, stable names for parameterised test cases.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace zktest {

// A test name made of free text: letters and digits are kept, every other run of characters
// becomes one underscore.
inline std::string TestNameOf(std::string_view text) {
  std::string name;
  bool gap = false;
  for (const char ch : text) {
    if (std::isalnum(static_cast<unsigned char>(ch)) != 0 && static_cast<unsigned char>(ch) < 128) {
      if (gap && !name.empty()) name += '_';
      name += ch;
      gap = false;
    } else {
      gap = true;
    }
  }
  return name.empty() ? "unnamed" : name;
}

// Names parameterised cases after the `name` member of their case.
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& param_info) const {
    return param_info.param.name;
  }
};

// Names each case by what its PrintTo prints, so that the name in the test list and the value
// in a failure message are the same readable text.
struct PrintedName {
  template <typename Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& param_info) const {
    return TestNameOf(::testing::PrintToString(param_info.param));
  }
};

}  // namespace zktest

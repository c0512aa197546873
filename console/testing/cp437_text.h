// Code page 437 text made readable, for the messages of tests.
#pragma once

#include <string>
#include <string_view>

namespace console {

// Code page 437 text to UTF-8, byte by byte (0 and 255 become blanks).
std::string Cp437ToUtf8(std::string_view cp437);

}  // namespace console

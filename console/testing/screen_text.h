// The screen read back as text, for the checks and messages of tests.
#pragma once

#include <string>
#include <string_view>

#include "console/model.h"

namespace console {

// The text of one screen row as code page 437 bytes (80 characters).
std::string RowText(const Model& model, int row);

// Code page 437 text to UTF-8, byte by byte (0 and 255 become blanks).
std::string Cp437ToUtf8(std::string_view cp437);

}  // namespace console

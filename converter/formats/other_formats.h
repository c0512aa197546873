// Formats that the converter does not read, known by their content, so that such a file is
// refused with a line that says what it is rather than as a picture of the wrong size.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace converter {

// What the file is ("a BMP image", "a PDF document"), when its first bytes say so.
std::optional<std::string_view> OtherFormatOf(std::span<const std::uint8_t> bytes);

}  // namespace converter

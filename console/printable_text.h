// A message line as a terminal can show it: the names and paths it holds, which may hold any byte
// but NUL, with their control characters and malformed UTF-8 written out. Every line of the
// programs that names a file goes out through it.
#pragma once

#include <string>
#include <string_view>

namespace console {

// `text` with each control character (C0, DEL, C1) and each byte that is no part of a UTF-8
// character written as an escape: \n, \t, \r, or \xHH for each byte. The rest is kept as it is,
// so that a line stays one line and sends the terminal no control sequence.
std::string PrintableLine(std::string_view text);

}  // namespace console

// ANSI art: the canvas as code page 437 text with SGR colours and blink, CR LF between rows,
// then the end-of-file mark and a SAUCE record that tells viewers its size and font.
#pragma once

#include <string>
#include <string_view>

#include "converter/canvas/canvas.h"
#include "converter/formats/requests.h"

namespace converter {

// What the SAUCE record says besides the canvas's own size.
struct SauceFields {
  std::string title;  // code page 437; cut to 35 characters, control bytes written as '?'
  std::string date;   // "CCYYMMDD"
};

// The font name of the layout: "IBM VGA" for 25 rows (8 x 16 cells), "IBM VGA50" for 50 rows.
std::string_view SauceFontName(int rows);

// The whole .ans file.
std::string AnsiArt(const Canvas& canvas, const SauceFields& fields);

// The writer of the format: the picture's name as the title, the date of its file.
std::string WriteAnsiArt(const WriteRequest& request);

// The 128-byte SAUCE record for a character/ANSi file of `data_size` bytes before its EOF mark.
std::string SauceRecord(const SauceFields& fields, int rows, std::size_t data_size);

}  // namespace converter

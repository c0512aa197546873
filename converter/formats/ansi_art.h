// ANSI art: the canvas as code page 437 text with SGR colours and blink, CR LF between rows,
// then the end-of-file mark and a SAUCE record that tells viewers its size and font.
#pragma once

#include <string>
#include <string_view>

#include "converter/canvas/canvas.h"
#include "converter/formats/requests.h"
#include "converter/formats/sauce.h"

namespace converter {

// The whole .ans file.
std::string AnsiArt(const Canvas& canvas, const SauceFields& fields);

// The writer of the format: the picture's name as the title, the date of its file.
std::string WriteAnsiArt(const WriteRequest& request);

}  // namespace converter

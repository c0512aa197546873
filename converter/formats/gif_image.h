// The canvas as a GIF image in the VGA palette, its blinking cells moving: the visible phase and
// the hidden one in turn at the VGA's blink rate, for ever; a still image when nothing blinks.
#pragma once

#include <string>

#include "converter/canvas/canvas.h"
#include "converter/formats/requests.h"
#include "converter/glyphs/cell_glyphs.h"

namespace converter {

// How long each phase shows, in hundredths of a second: the VGA shows blinking text for 32 of
// every 64 frames at 70 frames a second, 0.457 s a phase, as the web page's animation does; GIF
// counts hundredths, so the two phases take 0.46 s and 0.45 s, 0.91 s a blink.
inline constexpr int kVisibleDelay = 46;
inline constexpr int kHiddenDelay = 45;

// Whether any canvas cell blinks.
bool AnyBlinks(const Canvas& canvas);

// The GIF file, in cells `cell_width` pixels wide (8 or 9), written with giflib. Throws
// std::runtime_error when giflib fails.
std::string GifImage(const Canvas& canvas, const CellGlyphs& glyphs, int cell_width = kCellWidth);

// The writer of the format, with the glyphs of the picture's layout.
std::string WriteGif(const WriteRequest& request);

}  // namespace converter

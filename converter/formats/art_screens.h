// Art of the BBS scene laid on the editor's canvas: long art by screens (the canvas's rows, one
// screen after the other), wide art by its first 80 columns, and what the run says of both.
#pragma once

#include <cstdint>
#include <vector>

#include "converter/formats/requests.h"
#include "converter/formats/sauce.h"
#include "converter/matching/foreign_art.h"

namespace converter {

// The art's height for the layout: SAUCE's rows when it gives them, else the rows written.
int SourceRowsOf(const ForeignArt& art, const SauceInfo& sauce);

// The picture of the screen of `art` that the request asks for, in the layout that the request
// and `source_rows` give (LayoutFor), with the request's notes: how many screens the art fills,
// that only the first was taken (when no screen was asked for), that only the first 80 of
// `columns` were taken, and what SAUCE says of its cells. Throws std::runtime_error for a screen
// beyond the art.
std::vector<std::uint8_t> PictureOfArt(const ForeignArt& art, int columns, int source_rows,
                                       const SauceInfo& sauce, const ReadRequest& request);

}  // namespace converter

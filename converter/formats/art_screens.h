// Art of the BBS scene laid on the editor's canvas: long art by screens (the canvas's rows, one
// screen after the other), wide art by its first 80 columns, and what the run says of both.
#pragma once

#include <cstdint>
#include <vector>

#include "converter/formats/requests.h"
#include "converter/formats/sauce.h"
#include "converter/matching/foreign_art.h"

namespace converter {

// Art as a reader of its format found it.
struct ArtRead {
  ForeignArt art{80};   // its cells: the first 80 columns of every row
  int columns = 80;     // its own width
  int source_rows = 0;  // its height for the layout: SAUCE's rows where it gives them
  SauceInfo sauce;
};

// The picture of the screen of the art that the request asks for, in the layout that the request
// and the art's height give (LayoutFor), with the request's notes: how many screens the art
// fills, that only the first was taken (when no screen was asked for), that only the first 80 of
// its columns were taken, and what SAUCE says of its cells. Throws std::runtime_error for a
// screen beyond the art.
std::vector<std::uint8_t> PictureOfArt(const ArtRead& read, const ReadRequest& request);

}  // namespace converter

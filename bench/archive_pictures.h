// The pictures of an archive for the converter's benchmark: many different pictures in both
// layouts, each made from its number alone, so that every run converts the same files.
#pragma once

#include <string>

namespace bench {

// Picture file number `index` (from 0): every third one of 80 x 50 cells, the others 80 x 25;
// frames and filled areas in several patterns and colours over empty cells, a few scattered
// cells, and now and then a picture filled wall to wall.
std::string ArchivePicture(int index);

}  // namespace bench

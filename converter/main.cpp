// Zellwandel: converts pictures into ANSI art, coloured text, PNG images and web pages.
#include <malloc.h>

#include <string>
#include <vector>

#include "converter/run/convert.h"

namespace {

// Every picture allocates and frees again the same few hundred kilobytes (its raster, the
// compressor's window and tables). Kept in the process up to these sizes, instead of going back
// to the kernel after each picture, they cost no page faults the next time: about 85 fewer a
// picture, about a tenth of the time of a PNG image here. Larger blocks (a photograph being
// imported) are still mapped for themselves and handed back when freed.
constexpr int kKeptBlockBytes = 8 << 20;
constexpr int kKeptFreeBytes = 32 << 20;

}  // namespace

int main(int argc, char** argv) {
  ::mallopt(M_MMAP_THRESHOLD, kKeptBlockBytes);
  ::mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
  return converter::Main(std::vector<std::string>(argv + 1, argv + argc));
}

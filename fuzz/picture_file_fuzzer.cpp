// Feeds arbitrary file contents to the picture file steps: the input becomes a file on disk,
// which is tested, measured, read in both layouts and decoded cell by cell. A failed step must
// end with IoHalt and nothing else; the first bytes also serve as a picture name for the pure
// name functions.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/halts.h"
#include "picture/cell.h"
#include "picture/names.h"
#include "picture/reading.h"
#include "tests/support/temporary_directory.h"

namespace {

// The input's file, in a directory of its own that lives as long as the fuzzing process.
const std::string& InputFileName() {
  static const zktest::TemporaryDirectory directory;
  static const std::string name = (directory / "INPUT.ZKR").string();
  return name;
}

void StoreInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(InputFileName().c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  if (std::fclose(file) != 0) std::abort();
}

// Reads the file as a grid of `Bytes` bytes and decodes every cell; checks that a successful
// read holds the input's first bytes.
template <std::size_t Bytes>
void ReadAndDecode(const std::uint8_t* data, std::size_t size) {
  std::array<std::uint8_t, Bytes> grid{};
  try {
    picture::ReadPictureFile(InputFileName(), grid.data(), grid.size());
  } catch (const console::IoHalt& halt) {
    if (halt.number != 100 || size >= Bytes) std::abort();
    return;
  }
  if (size < Bytes) std::abort();
  for (std::size_t i = 0; i < Bytes; ++i) {
    if (grid[i] != data[i]) std::abort();
    const picture::DecodedCell cell = picture::DecodeCell(grid[i]);
    if (cell.pattern > picture::kPatterns) std::abort();
    if ((cell.glyph == 32) != (grid[i] == 0)) std::abort();
  }
}

void CheckNames(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size < 100 ? size : 100);
  if (picture::PictureFileName(name).size() > picture::kMaxFileName) std::abort();
  (void)picture::DiskName(name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  StoreInput(data, size);
  CheckNames(data, size);
  if (!picture::FileExists(InputFileName())) std::abort();
  try {
    if (picture::QueryFileSize(InputFileName()) != size) std::abort();
  } catch (const console::IoHalt&) {
    std::abort();
  }
  ReadAndDecode<picture::Picture25::kBytes>(data, size);
  ReadAndDecode<picture::Picture50::kBytes>(data, size);
  return 0;
}

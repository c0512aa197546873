// Picture files described in a few bytes of fuzz input: the sizes that matter (a 25-row and a
// 50-row picture, their neighbours, none at all, one that only looks like 2000 in 16 bits) and
// a small set of cell codes laid out in runs. A small set keeps the fuzzers' check of the grids
// sharp: a code that is in no file and that no pen can paint shows a fault.
//
//   count byte                 the number of files, modulo (most + 1)
//   per file: form byte        bits 0-2 the size (see kPictureSizes), bits 3-4 the number of
//                              codes less one, bits 5-7 the layout of the runs
//             code bytes       one to four cell codes
//             seed byte        the length of the runs
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

inline constexpr std::array<std::size_t, 8> kPictureSizes = {2000, 4000, 0,    1999,
                                                             2001, 3999, 4001, 65536 + 2000};

struct PictureRecipe {
  std::size_t size = 2000;
  std::vector<std::uint8_t> codes{0};
  std::uint8_t layout = 0;
  std::uint8_t seed = 0;
};

// Takes the descriptions of at most `most` files from the front of `data`.
std::vector<PictureRecipe> TakePictureRecipes(std::string_view& data, std::size_t most);

// The file that a description stands for.
std::string PictureBytes(const PictureRecipe& recipe);

// The bytes that describe the files (for seeds); sizes must be those of kPictureSizes.
std::string DescribePictures(const std::vector<PictureRecipe>& recipes, std::size_t most);

}  // namespace fuzz

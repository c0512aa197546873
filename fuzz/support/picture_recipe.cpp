/*
 * Converts picture files between a short description in the fuzz input and their full contents.
 * Taking recipes consumes bytes from the front of the caller's view, so the rest of the input
 * starts where they end; describing writes the same layout back for seeds.
 */
#include "fuzz/support/picture_recipe.h"

#include <algorithm>

namespace fuzz {

namespace {

// Past the end it yields 0, so truncated input still gives complete recipes.
std::uint8_t TakeByte(std::string_view& data) {
  if (data.empty()) return 0;
  const auto byte = static_cast<std::uint8_t>(data.front());
  data.remove_prefix(1);
  return byte;
}

}  // namespace

std::vector<PictureRecipe> TakePictureRecipes(std::string_view& data, std::size_t most) {
  // With most = 3, a count byte of 7 gives three files and 4 gives none.
  std::vector<PictureRecipe> recipes(TakeByte(data) % (most + 1));
  for (PictureRecipe& recipe : recipes) {
    // Form 0x59 means size index 1 (4000 bytes), four codes and layout 2.
    const std::uint8_t form = TakeByte(data);
    recipe.size = kPictureSizes[form & 7];
    recipe.codes.resize(((form >> 3) & 3) + 1u);
    for (std::uint8_t& code : recipe.codes) code = TakeByte(data);
    recipe.layout = static_cast<std::uint8_t>(form >> 5);
    recipe.seed = TakeByte(data);
  }
  return recipes;
}

// Runs of `seed + 1` cells of one code, the codes in turn; the layout shifts the runs from
// column to column (a 25-row column, as the files of both layouts are read that way too).
std::string PictureBytes(const PictureRecipe& recipe) {
  std::string bytes(recipe.size, '\0');
  const std::size_t run = recipe.seed + 1u;
  for (std::size_t i = 0; i < recipe.size; ++i) {
    // With seed 4, layout 1 and four codes, cell 26 gives 26 / 5 + 1 = 6, hence code index 2.
    const std::size_t shifted = i / run + (i / 25) * recipe.layout;
    bytes[i] = static_cast<char>(recipe.codes[shifted % recipe.codes.size()]);
  }
  return bytes;
}

std::string DescribePictures(const std::vector<PictureRecipe>& recipes, std::size_t most) {
  std::string out(1, static_cast<char>(std::min(recipes.size(), most)));
  for (std::size_t i = 0; i < recipes.size() && i < most; ++i) {
    const PictureRecipe& recipe = recipes[i];
    // An unlisted size would yield index 8, which the mask below turns into 0, that is 2000 bytes.
    const auto size = static_cast<std::size_t>(
        std::find(kPictureSizes.begin(), kPictureSizes.end(), recipe.size) - kPictureSizes.begin());
    const std::size_t codes = std::clamp<std::size_t>(recipe.codes.size(), 1, 4);
    out += static_cast<char>((size & 7) | ((codes - 1) << 3) | ((recipe.layout & 7u) << 5));
    for (std::size_t c = 0; c < codes; ++c) {
      out += static_cast<char>(c < recipe.codes.size() ? recipe.codes[c] : 0);
    }
    out += static_cast<char>(recipe.seed);
  }
  return out;
}

}  // namespace fuzz
